#pragma once
/// Windows drawn many times a second ask for their default colours and font at every
/// drawing (each device context does); on GTK each answer builds a style context, or even
/// a throw-away widget. These classes ask once.

#include <wx/window.h>

/// `Base` with its default colours and font taken from the toolkit once per class (a theme
/// changed while the program runs shows in the windows made after it).
template <class Base>
class CachedAttributes : public Base {
public:
    using Base::Base;
    wxVisualAttributes GetDefaultAttributes() const override
    {
        static const wxVisualAttributes attributes = Base::GetDefaultAttributes();
        return attributes;
    }
};
