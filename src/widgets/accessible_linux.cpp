// Accessible names and roles on GTK: set on the ATK object of the window's widget, which
// the toolkit's accessibility bridge hands to assistive tools.
#include "widgets/accessible.h"

#include <wx/window.h>

#if defined(__WXGTK__)
#include <gtk/gtk.h>

namespace {

AtkObject* AccessibleOf(wxWindow* window)
{
    GtkWidget* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
    return widget ? gtk_widget_get_accessible(widget) : nullptr;
}

AtkRole AtkRoleOf(AccessibleRole role)
{
    switch (role) {
    case AccessibleRole::push_button: return ATK_ROLE_PUSH_BUTTON;
    case AccessibleRole::toggle_button: return ATK_ROLE_TOGGLE_BUTTON;
    case AccessibleRole::radio_button: return ATK_ROLE_RADIO_BUTTON;
    case AccessibleRole::separator: return ATK_ROLE_SEPARATOR;
    case AccessibleRole::lamp: return ATK_ROLE_ICON;
    case AccessibleRole::page_tab: return ATK_ROLE_PAGE_TAB;
    case AccessibleRole::page_tab_list: return ATK_ROLE_PAGE_TAB_LIST;
    case AccessibleRole::text: return ATK_ROLE_TEXT;
    case AccessibleRole::chart: return ATK_ROLE_CHART;
    }
    return ATK_ROLE_UNKNOWN;
}

/// True when the ATK text differs from the new one (setting it notifies every listener).
bool Differs(const gchar* now, const wxScopedCharBuffer& next)
{
    return g_strcmp0(now, next.data()) != 0;
}

} // namespace

void SetAccessibleRole(wxWindow* window, AccessibleRole role)
{
    if (AtkObject* accessible = AccessibleOf(window))
        atk_object_set_role(accessible, AtkRoleOf(role));
}

void SetAccessibleName(wxWindow* window, const wxString& name)
{
    AtkObject* accessible = AccessibleOf(window);
    if (!accessible)
        return;
    const wxScopedCharBuffer text = name.utf8_str();
    if (Differs(atk_object_get_name(accessible), text))
        atk_object_set_name(accessible, text.data());
    // A multi-line text field is a text view inside a scrolled window: the view is what
    // assistive tools read, so it carries the name too.
    GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
    if (GTK_IS_SCROLLED_WINDOW(widget)) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
        AtkObject* inner = child ? gtk_widget_get_accessible(child) : nullptr;
        if (inner && Differs(atk_object_get_name(inner), text))
            atk_object_set_name(inner, text.data());
    }
}

wxString GetAccessibleName(wxWindow* window)
{
    AtkObject* accessible = AccessibleOf(window);
    const char* name = accessible ? atk_object_get_name(accessible) : nullptr;
    return name ? wxString::FromUTF8(name) : wxString();
}

void SetAccessibleDescription(wxWindow* window, const wxString& description)
{
    AtkObject* accessible = AccessibleOf(window);
    if (!accessible)
        return;
    const wxScopedCharBuffer text = description.utf8_str();
    if (Differs(atk_object_get_description(accessible), text))
        atk_object_set_description(accessible, text.data());
}

#else

void SetAccessibleRole(wxWindow*, AccessibleRole) {}
void SetAccessibleName(wxWindow*, const wxString&) {}
wxString GetAccessibleName(wxWindow*) { return wxString(); }
void SetAccessibleDescription(wxWindow*, const wxString&) {}

#endif
