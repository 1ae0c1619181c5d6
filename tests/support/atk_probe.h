#pragma once
/// Reads what a window tells assistive tools, and runs its actions as they do, straight from
/// its GTK accessibility object.

#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <wx/window.h>

/// The ATK object of the window's widget.
inline AtkObject* AtkOf(wxWindow* window)
{
    return gtk_widget_get_accessible(static_cast<GtkWidget*>(window->GetHandle()));
}

/// The accessible name ("" when none).
inline std::string AtkName(wxWindow* window)
{
    const char* name = atk_object_get_name(AtkOf(window));
    return name ? name : "";
}

/// The accessible description ("" when none).
inline std::string AtkDescription(wxWindow* window)
{
    const char* text = atk_object_get_description(AtkOf(window));
    return text ? text : "";
}

/// The accessible role.
inline AtkRole AtkRoleOf(wxWindow* window)
{
    return atk_object_get_role(AtkOf(window));
}

/// The names of the window's accessible actions, in order (none when it has no actions).
inline std::vector<std::string> AtkActionNames(wxWindow* window)
{
    std::vector<std::string> names;
    AtkObject* object = AtkOf(window);
    if (!ATK_IS_ACTION(object))
        return names;
    const int count = atk_action_get_n_actions(ATK_ACTION(object));
    for (int i = 0; i < count; ++i) {
        const char* name = atk_action_get_name(ATK_ACTION(object), i);
        names.push_back(name ? name : "");
    }
    return names;
}

/// Runs the window's accessible action of that index, as an assistive tool does; false
/// when the window has no such action or refuses it.
inline bool DoAtkAction(wxWindow* window, int index = 0)
{
    AtkObject* object = AtkOf(window);
    return ATK_IS_ACTION(object) && atk_action_do_action(ATK_ACTION(object), index);
}
