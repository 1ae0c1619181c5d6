// GTK's info bar holds its text in a label that asks for the text's whole width.
#include "widgets/message_line.h"

#include <wx/window.h>

#include "widgets/accessible.h"

#if defined(__WXGTK__)
#include <gtk/gtk.h>

namespace {
/// A message longer than this many lines ends in "…" (its tooltip has all of it).
constexpr int message_lines = 3;

void WrapLabels(GtkWidget* widget, gpointer)
{
    if (GTK_IS_LABEL(widget)) {
        // Wrapped at word ends to the line's width, up to three lines; the toolkit only
        // limits the lines of a label that may also end in an ellipsis.
        gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
        gtk_label_set_line_wrap_mode(GTK_LABEL(widget), PANGO_WRAP_WORD_CHAR);
        gtk_label_set_ellipsize(GTK_LABEL(widget), PANGO_ELLIPSIZE_END);
        gtk_label_set_lines(GTK_LABEL(widget), message_lines);
        // Its natural width would be the whole text on one line: it takes the line's width
        // instead, and starts at its left.
        gtk_label_set_max_width_chars(GTK_LABEL(widget), 1);
        gtk_widget_set_hexpand(widget, TRUE);
        gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), WrapLabels, nullptr);
    }
}

/// The line's height at its width, with the text wrapped: the window's layout asks the
/// toolkit for one height regardless of the width, which is too little for a wrapped text.
void FitHeight(wxWindow* infobar)
{
    auto* widget = static_cast<GtkWidget*>(infobar->GetHandle());
    const int width = infobar->GetSize().x > 1 ? infobar->GetSize().x
                                               : infobar->GetParent()->GetClientSize().x;
    int least = 0;
    int natural = 0;
    gtk_widget_get_preferred_height_for_width(widget, width, &least, &natural);
    if (natural > 0 && natural != infobar->GetMinSize().y) {
        infobar->SetMinSize(wxSize(1, natural));
        infobar->GetParent()->Layout();
    }
}
} // namespace

void FitMessageLine(wxWindow* infobar)
{
    if (!infobar)
        return;
    auto* widget = static_cast<GtkWidget*>(infobar->GetHandle());
    if (!widget)
        return;
    // Only the message's own label: the close button's would widen the button.
    if (GTK_IS_INFO_BAR(widget))
        WrapLabels(gtk_info_bar_get_content_area(GTK_INFO_BAR(widget)), nullptr);
    if (!infobar->GetClientData()) {
        // Marked as set up: a new width wraps the text again, to a new height.
        infobar->SetClientData(infobar);
        infobar->Bind(wxEVT_SIZE, [infobar](wxSizeEvent& event) {
            event.Skip();
            infobar->CallAfter([infobar] {
                if (infobar->IsShown())
                    FitHeight(infobar);
            });
        });
    }
    // The window's layout does not ask for the text's width either.
    infobar->SetMinSize(wxSize(1, -1));
    FitHeight(infobar);
    SetAccessibleName(infobar, "Message");
}

#else

void FitMessageLine(wxWindow* infobar)
{
    if (!infobar)
        return;
    infobar->SetMinSize(wxSize(1, -1));
    SetAccessibleName(infobar, "Message");
}

#endif
