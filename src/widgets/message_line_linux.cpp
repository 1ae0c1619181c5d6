// GTK's info bar holds its text in a label that asks for the text's whole width.
#include "widgets/message_line.h"

#include <wx/window.h>

#include "widgets/accessible.h"

#if defined(__WXGTK__)
#include <gtk/gtk.h>

namespace {
void EllipsizeLabels(GtkWidget* widget, gpointer)
{
    if (GTK_IS_LABEL(widget)) {
        gtk_label_set_ellipsize(GTK_LABEL(widget), PANGO_ELLIPSIZE_END);
        gtk_label_set_line_wrap(GTK_LABEL(widget), FALSE);
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), EllipsizeLabels, nullptr);
    }
}
} // namespace

void FitMessageLine(wxWindow* infobar)
{
    if (!infobar)
        return;
    if (auto* widget = static_cast<GtkWidget*>(infobar->GetHandle()))
        EllipsizeLabels(widget, nullptr);
    // The window's layout does not ask for the text's width either.
    infobar->SetMinSize(wxSize(1, -1));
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
