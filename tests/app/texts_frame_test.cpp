// At 800 x 600 the window's texts show their essential part whole: the connection's rate and
// device name in the status bar, a long message's last words, a find field to type into.
#include <gtk/gtk.h>
#include <wx/dcclient.h>
#include <wx/infobar.h>
#include <wx/textctrl.h>

#include "frame_fixture.h"
#include "views/find_bar.h"
#include "widgets/my_status_bar.h"

namespace {

// The helpers reach below wxWidgets into the GTK widgets, because how a label's text wraps or is
// cut can be read only from its Pango layout.
class FrameTexts : public Frame {
protected:
    /// Starts the window and brings it to 800 x 600.
    void StartSmall()
    {
        Start();
        frame->SetSize(800, 600);
        PumpEvents();
        ASSERT_EQ(800, frame->GetSize().x);
    }
    /// The label of the message line, as the toolkit lays its text out.
    static GtkLabel* MessageLabel(wxWindow* bar)
    {
        GtkLabel* found = nullptr;
        Search(static_cast<GtkWidget*>(bar->GetHandle()), &found);
        return found;
    }
    // Walks the widget tree depth first and keeps the first visible label with text. `*found` must
    // be null at the start, as it is also the stop flag.
    static void Search(GtkWidget* widget, GtkLabel** found)
    {
        if (*found)
            return;
        // A hidden or empty label matches neither branch and is passed over.
        if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget) &&
            *gtk_label_get_text(GTK_LABEL(widget))) {
            *found = GTK_LABEL(widget);
        } else if (GTK_IS_CONTAINER(widget)) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
            for (GList* c = children; c; c = c->next)
                Search(GTK_WIDGET(c->data), found);
            // The list is the caller's to free, but the widgets in it still belong to the
            // container. The loop has no early return, so this line is reached after a find too.
            g_list_free(children);
        }
    }
    wxInfoBar* MessageBar()
    {
        for (wxWindow* child : frame->GetChildren())
            if (auto* bar = dynamic_cast<wxInfoBar*>(child))
                return bar;
        return nullptr;
    }
};

TEST_F(FrameTexts, TheStatusBarKeepsTheRateAndTheDeviceNameWhole)
{
    ::Setup.winport = "/tmp/vantri-demo-Xa3k9Qw7/instruments/bench/inst1";
    ::Setup.serial.baudrate = 19200;
    // The port and rate are set before the start, so the window comes up with them.
    StartSmall();
    MyStatusBar* bar = frame->GetMyStatusBar();
    const wxString whole = "8N1 19200 " + wxString(::Setup.winport);
    ASSERT_EQ(whole, Field(1));
    const wxString shown = bar->GetShownText(1);
    EXPECT_NE(whole, shown) << "too long for the field at 800 pixels";
    // The cut has to fall inside the path: rate and first slash stay in front, the device name at
    // the end.
    EXPECT_TRUE(shown.StartsWith("8N1 19200 /")) << shown;
    EXPECT_TRUE(shown.EndsWith("/inst1")) << shown;
    wxRect rect;
    ASSERT_TRUE(bar->GetFieldRect(1, rect));
    wxClientDC dc(bar);
    // The width counts only if measured in the font the bar uses.
    dc.SetFont(bar->GetFont());
    EXPECT_LE(dc.GetTextExtent(shown).x, rect.width) << shown;
    EXPECT_EQ(whole, bar->GetFieldTip(1));
    // The other fields fit as they are.
    for (int field : {0, 2})
        EXPECT_EQ(Field(field), bar->GetShownText(field)) << field;
}

TEST_F(FrameTexts, ALongMessageWrapsAndShowsItsLastWords)
{
    std::string bytes = "** This file contains an SQLite 2.1 database **";
    // The text has 47 characters, so 977 zero bytes fill the file up to 1024.
    bytes += std::string(1024 - bytes.size(), '\0');
    WriteFileBytes(settings_file, bytes);
    StartSmall();
    wxInfoBar* bar = MessageBar();
    ASSERT_NE(nullptr, bar);
    ASSERT_TRUE(frame->GetMessageText().EndsWith("settings will not be saved"));
    GtkLabel* label = MessageLabel(bar);
    ASSERT_NE(nullptr, label);
    // The layout belongs to the label and must not be released here.
    PangoLayout* layout = gtk_label_get_layout(label);
    EXPECT_FALSE(pango_layout_is_ellipsized(layout)) << "the whole text is shown";
    const int lines = pango_layout_get_line_count(layout);
    EXPECT_GE(lines, 2);
    EXPECT_LE(lines, 3);
    // Pango returns the full text even for an ellipsized layout, so this proves something only
    // together with the ellipsis check above.
    EXPECT_NE(nullptr, strstr(pango_layout_get_text(layout), "settings will not be saved"));
    // The line is as tall as its lines, within the window's width.
    int height = 0;
    pango_layout_get_pixel_size(layout, nullptr, &height);
    GtkAllocation shown;
    gtk_widget_get_allocation(GTK_WIDGET(label), &shown);
    EXPECT_GE(shown.height, height);
    EXPECT_LE(bar->GetRect().GetRight(), frame->GetClientSize().x);
    EXPECT_EQ(frame->GetMessageText(), bar->GetToolTipText());
    // The long message must not have pushed the window wider.
    EXPECT_EQ(800, frame->GetSize().x);
}

TEST_F(FrameTexts, TheFindFieldGrowsWithTheWindow)
{
    StartSmall();
    Command(wxID_FIND);
    PumpEvents();
    FindBar* bar = ActiveTab().GetView()->GetFindBar();
    ASSERT_NE(nullptr, bar);
    wxTextCtrl* field = bar->GetTextField();
    const int digit = field->GetTextExtent("0").x;
    const int narrow = field->GetSize().x;
    EXPECT_GE(narrow, 16 * digit) << "room for at least 16 characters at 800 pixels";
    frame->SetSize(1200, 600);
    // The view cannot be this wide in the 800 pixel window, so the wait ends only once the new
    // size has reached it.
    PumpUntil([&] { return ActiveTab().GetView()->GetSize().x > 1000; });
    EXPECT_GE(field->GetSize().x, narrow + 200) << "most of 400 more pixels go to the field";
}

} // namespace
