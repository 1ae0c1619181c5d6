// Accessible names, roles and actions on GTK: set on the ATK object of the window's widget,
// which the toolkit's accessibility bridge hands to assistive tools.
#include "widgets/accessible.h"

#include <string>
#include <utility>

#include <wx/weakref.h>
#include <wx/window.h>

#if defined(__WXGTK__)
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

namespace {

// ---- actions ----------------------------------------------------------------------------
//
// A wx window's widget is a GtkFixed of wxWidgets' own type ("wxPizza"), and its accessible
// object a plain container accessible, made by GTK when first asked for and kept for the
// widget's life; ATK gives an object its interfaces by its type. So the widgets of that type
// get accessible objects of a type derived from the container accessible that also
// implements AtkAction, with no action until one is set on the object. The type is put in
// place before GTK makes the first accessible object through these functions; objects made
// earlier keep theirs.

/// The one action an accessible object carries, kept on the object.
struct WindowAction {
    std::string name;
    std::function<void()> run;
    wxWeakRef<wxWindow> window;
};

GQuark ActionQuark()
{
    static const GQuark quark = g_quark_from_static_string("vantri-window-action");
    return quark;
}

WindowAction* ActionOf(AtkAction* object)
{
    return static_cast<WindowAction*>(g_object_get_qdata(G_OBJECT(object), ActionQuark()));
}

gboolean DoAction(AtkAction* object, gint index)
{
    WindowAction* action = ActionOf(object);
    if (!action || index != 0 || !action->window)
        return FALSE;
    // Through the event loop: the assistive tool waits for this call to return, and a
    // command may run a modal dialog's loop. Pending calls go with the window.
    action->window->CallAfter(action->run);
    return TRUE;
}

gint ActionCount(AtkAction* object)
{
    return ActionOf(object) ? 1 : 0;
}

const gchar* ActionName(AtkAction* object, gint index)
{
    WindowAction* action = ActionOf(object);
    return action && index == 0 ? action->name.c_str() : nullptr;
}

void InitActionInterface(gpointer iface, gpointer)
{
    auto* action = static_cast<AtkActionIface*>(iface);
    action->do_action = DoAction;
    action->get_n_actions = ActionCount;
    action->get_name = ActionName;
    action->get_localized_name = ActionName;
}

/// A container accessible that can carry an action.
GType ActionAccessibleType()
{
    static const GType type = [] {
        GTypeQuery query;
        g_type_query(GTK_TYPE_CONTAINER_ACCESSIBLE, &query);
        GTypeInfo info = {};
        info.class_size = static_cast<guint16>(query.class_size);
        info.instance_size = static_cast<guint16>(query.instance_size);
        const GType made = g_type_register_static(GTK_TYPE_CONTAINER_ACCESSIBLE,
                                                  "VantriActionAccessible", &info, GTypeFlags(0));
        const GInterfaceInfo action = {InitActionInterface, nullptr, nullptr};
        g_type_add_interface_static(made, ATK_TYPE_ACTION, &action);
        return made;
    }();
    return type;
}

/// Makes the widgets of wxWidgets' window type get accessible objects that can carry an
/// action, from now on; other widgets are left alone.
void PrepareActions(GtkWidget* widget)
{
    static GType prepared = G_TYPE_INVALID;
    const GType type = G_OBJECT_TYPE(widget);
    if (prepared != G_TYPE_INVALID || !GTK_IS_FIXED(widget) ||
        g_strcmp0(g_type_name(type), "wxPizza") != 0)
        return;
    prepared = type;
    gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(widget), ActionAccessibleType());
}

// ---- names and roles --------------------------------------------------------------------

AtkObject* AccessibleOf(wxWindow* window)
{
    GtkWidget* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
    if (!widget)
        return nullptr;
    PrepareActions(widget);
    return gtk_widget_get_accessible(widget);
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

bool SetAccessibleAction(wxWindow* window, const wxString& name, std::function<void()> action)
{
    AtkObject* accessible = AccessibleOf(window);
    if (!accessible || !G_TYPE_CHECK_INSTANCE_TYPE(accessible, ActionAccessibleType()))
        return false;
    if (!action) {
        g_object_set_qdata(G_OBJECT(accessible), ActionQuark(), nullptr);
        return true;
    }
    auto* held = new WindowAction{std::string(name.utf8_str()), std::move(action), window};
    g_object_set_qdata_full(G_OBJECT(accessible), ActionQuark(), held,
                            [](gpointer data) { delete static_cast<WindowAction*>(data); });
    return true;
}

#else

void SetAccessibleRole(wxWindow*, AccessibleRole) {}
void SetAccessibleName(wxWindow*, const wxString&) {}
wxString GetAccessibleName(wxWindow*) { return wxString(); }
void SetAccessibleDescription(wxWindow*, const wxString&) {}
bool SetAccessibleAction(wxWindow*, const wxString&, std::function<void()>) { return false; }

#endif
