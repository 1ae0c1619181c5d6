#pragma once
/// Page arithmetic of the output view: row widths, page tops and the scroll bar setting.

#include <cstdint>

class DataBuffer;
struct RowRules;

/// View modes of the output view.
enum ViewMode { kTextMode = 0, kHexMode = 1 };

constexpr unsigned kMaxTextColumns = 255; ///< widest text row drawn; wider windows wrap here
constexpr unsigned kMaxHexBytes = 63;     ///< most bytes in a hex row; wider windows clip

/// Characters per text row for a window of the given columns.
constexpr unsigned TextColumns(unsigned columns)
{
    return columns < kMaxTextColumns ? columns : kMaxTextColumns;
}

/// 1 in text mode; in hex mode (columns - 1) / 4, at most 63, and 0 for 0 columns.
unsigned BytesPerLine(int mode, unsigned columns);

/// First byte of the text page whose last rows show the end of the data; rows are
/// `columns` wide (at most kMaxTextColumns), CR LF pairs end one row when joinCrLf is set.
uint64_t FindTextTop(const DataBuffer& buffer, unsigned rows, unsigned columns,
                     bool joinCrLf = false);

/// First byte of the text page of `rows` rows whose last rows show the end of the data.
uint64_t FindTextTop(const DataBuffer& buffer, unsigned rows, const RowRules& rules);

/// Top of the hex page that ends with the row holding the newest byte.
uint64_t HexAutoTop(uint64_t length, unsigned bytesPerLine, unsigned rows);

/// Text top for scroll line value: 0 for 0, else the byte after the value-th line end;
/// false (top untouched) when the store holds fewer line ends.
bool TextLineTop(const DataBuffer& buffer, uint64_t value, uint64_t& top);

/// Arguments of wxScrollBar::SetScrollbar.
struct ScrollBarSetting {
    int position;
    int thumbSize;
    int range;
    int pageSize;
};

/// The scroll bar setting for `units` units (text lines or hex rows) of which the page
/// shows pageUnits from topUnit on. The bar works in ints: larger counts are capped.
ScrollBarSetting ComputeScrollBar(uint64_t units, uint64_t topUnit, uint64_t pageUnits);
