/*
 * Uses the GTK widget beneath the wx window to realize it early and to read its size.
 */
#include "app/window_frame.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>

void PrepareFirstShow(wxTopLevelWindow* window)
{
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    if (widget && !gtk_widget_get_realized(widget))
        gtk_widget_realize(widget);
}

wxSize SizeWithinFrame(wxTopLevelWindow* window)
{
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    // Without a realized GTK window the toolkit's own size is used, as it is below when GTK
    // reports no positive size.
    if (!widget || !GTK_IS_WINDOW(widget) || !gtk_widget_get_realized(widget))
        return window->GetSize();
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    return width > 0 && height > 0 ? wxSize(width, height) : window->GetSize();
}
