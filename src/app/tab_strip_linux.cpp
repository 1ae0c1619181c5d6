/*
 * Works on the GtkNotebook beneath the wxNotebook to switch its strip and border and to set tab
 * tooltips.
 */
#include "app/tab_strip.h"

#include <gtk/gtk.h>
#include <wx/notebook.h>

void ShowTabStrip(wxNotebook* notebook, bool show)
{
    auto* book = GTK_NOTEBOOK(notebook->GetHandle());
    gtk_notebook_set_show_tabs(book, show);
    gtk_notebook_set_show_border(book, show);
}

void SetTabTip(wxNotebook* notebook, size_t page, const wxString& tip)
{
    auto* book = GTK_NOTEBOOK(notebook->GetHandle());
    GtkWidget* child = gtk_notebook_get_nth_page(book, static_cast<gint>(page));
    // An index just past the last page gives no child, and the tooltip is skipped.
    GtkWidget* label = child ? gtk_notebook_get_tab_label(book, child) : nullptr;
    if (label)
        gtk_widget_set_tooltip_text(label, tip.utf8_str());
}
