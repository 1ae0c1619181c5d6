#pragma once
/// The output view: keeps every received byte and shows it as text or hex beside a scroll bar.

#include <cstdint>
#include <memory>
#include <type_traits>

#include <wx/panel.h>

#include "views/colour_rule.h"
#include "views/data_buffer.h"

class wxDataWin;
class wxScrollBar;
class wxScrollEvent;

/// Panel holding the data store, the drawing window and a vertical scroll bar.
class wxDView : public wxPanel {
public:
    /// rules points to the five colour rule words (c1 to c5); style is the data window's.
    wxDView(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
            const ColourRule* rules, long style = 0);
    ~wxDView() override;

    /// Counts line ends and stores the bytes (drawn by the next RefreshView); bytes are
    /// dropped if memory runs out.
    void AppendData(const void* bytes, size_t count);
    /// Empties the store and shows the start of the (empty) data.
    void ClearData();
    /// Redraws the page and re-ranges the scroll bar.
    void RefreshView();
    /// 0 text, 1 hex; the caller calls RefreshView afterwards.
    void SetViewMode(int mode);
    /// On: the page follows the end of the data and the scroll bar is disabled.
    void SetAutoScroll(bool on);
    /// Bytes held.
    uint64_t GetDataLength() const { return buffer->GetLength(); }
    /// Line ends (LF, CR) held.
    uint64_t GetLineCount() const { return buffer->GetLines().Count(); }
    /// Copies up to count bytes from pos into dest, advances pos by that many, returns it.
    template <typename Position>
    size_t ReadData(void* dest, size_t count, Position& pos) const
    {
        static_assert(std::is_integral<Position>::value, "position must be an integer");
        size_t n = buffer->Read(dest, count, static_cast<uint64_t>(pos));
        pos = static_cast<Position>(pos + n);
        return n;
    }
    /// Recomputes and sets the scroll bar's range and position.
    void UpdateScrollBar();

    /// The store, for save and measurement.
    DataBuffer& GetBuffer() { return *buffer; }
    wxDataWin* GetDataWin() const { return dataWin; }
    wxScrollBar* GetScrollBar() const { return scrollBar; }

private:
    void OnScroll(wxScrollEvent& event);

    std::unique_ptr<DataBuffer> buffer;
    wxDataWin* dataWin = nullptr;
    wxScrollBar* scrollBar = nullptr;

    wxDECLARE_EVENT_TABLE();
};
