// Accessible names through the toolkit's ATK objects (GTK).
#include "widgets/accessible_name.h"

#include <gtk/gtk.h>

#include <wx/string.h>
#include <wx/window.h>

namespace {
// A null window, or one without a widget, gives null here, which both callers take as nothing to
// do.
AtkObject* Accessible(wxWindow* window)
{
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    return widget ? gtk_widget_get_accessible(widget) : nullptr;
}
} // namespace

void SetAccessibleName(wxWindow* window, const wxString& name)
{
    if (AtkObject* object = Accessible(window))
        atk_object_set_name(object, name.utf8_str());
}

wxString GetAccessibleName(wxWindow* window)
{
    AtkObject* object = Accessible(window);
    // The pointer stays ATK's own; copying it into a wxString also turns a null name into an empty
    // one.
    const char* name = object ? atk_object_get_name(object) : nullptr;
    return name ? wxString::FromUTF8(name) : wxString();
}
