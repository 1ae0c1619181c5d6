#pragma once
/// Tool row holding bitmap buttons, with a plain or gradient background.

#include <memory>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/sizer.h>
#include <wx/window.h>

class awxButton;

/// Strip of bitmap buttons laid out in one row; grows to fit them.
class awxToolbar : public wxWindow {
public:
    /// Number of gradient colours, shading each edge row by row.
    static constexpr int GRADIENT_ROWS = 14;

    /// A 20 x 20 window with no buttons.
    awxToolbar(wxWindow* parent, wxWindowID id);
    ~awxToolbar() override;

    /// Gradient background on or off; set it before creating the buttons.
    void SetGradient(bool on) { gradient = on; }
    /// True with the gradient background.
    bool GetGradient() const { return gradient; }
    /// Border around each button added afterwards.
    void SetBorder(int pixels) { border = pixels; }
    /// Border around the buttons.
    int GetBorder() const { return border; }

    /// Places a button (a child of this toolbar) behind the others.
    void Add(awxButton* button);
    /// The background under the child with that id, or an invalid bitmap.
    wxBitmap GetBackgroundPiece(wxWindowID id) const;
    /// The background under a child window, or an invalid bitmap.
    wxBitmap GetBackgroundPiece(const wxWindow* child) const;
    /// Draws the background into the backing bitmap.
    virtual void Render();
    /// Renders and shows the result at once, with the buttons on it.
    void Redraw();

    /// The drawn background (drawn now when a change of size is still to be drawn).
    const wxBitmap& GetBacking() const;
    /// True once the background was drawn at a size of its own.
    bool IsBackgroundValid() const { return backgroundValid; }
    /// Sum of the widths of the buttons added.
    int GetButtonsWidth() const { return buttonsWidth; }
    /// Gradient colour of a row from the edge (0 outermost, 13 also fills the middle).
    static wxColour GradientColour(int index);
    /// Its tools take clicks only: Tab passes over the row.
    bool AcceptsFocus() const override { return false; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void ResizeTo(int w, int h);
    void RedrawButtons();
    /// True once a button has been painted.
    bool AnyButtonDrawn() const;

    int width = 20;
    int height = 20;
    wxBitmap backing;
    std::unique_ptr<wxBoxSizer> sizer;
    bool backgroundValid = false;
    /// The size changed before anything was painted: the background is drawn when first needed.
    bool stale = false;
    bool gradient = false;
    int border = 0;
    int buttonsWidth = 0;

    wxDECLARE_EVENT_TABLE();
};
