#pragma once
/// Reads what a window tells assistive tools, straight from its GTK accessibility object.

#include <string>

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
