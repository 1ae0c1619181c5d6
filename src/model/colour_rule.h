#pragma once
/// A hex colour rule packed in 32 bits: first byte (0-7), last byte (8-15),
/// palette index (16-23, low 3 bits used), enabled (bit 24).

#include <cstdint>

using ColourRule = uint32_t;

/// Number of rule words the output view reads (c1 to c5).
constexpr int kColourRuleCount = 5;

/// First byte value of a rule's range.
constexpr uint8_t RuleFirst(ColourRule rule) { return static_cast<uint8_t>(rule & 0xFF); }
/// Last byte value of a rule's range.
constexpr uint8_t RuleLast(ColourRule rule) { return static_cast<uint8_t>((rule >> 8) & 0xFF); }
/// Palette index of a rule (only the low 3 bits count).
constexpr int RuleColourIndex(ColourRule rule) { return static_cast<int>((rule >> 16) & 0x07); }
/// Whether the rule's enabled bit is set.
constexpr bool RuleEnabled(ColourRule rule) { return (rule >> 24) & 1; }

/// Packs a rule word from its fields.
constexpr ColourRule MakeColourRule(uint8_t first, uint8_t last, int colour, bool enabled)
{
    return static_cast<ColourRule>(first) | (static_cast<ColourRule>(last) << 8) |
           ((static_cast<ColourRule>(colour) & 0xFF) << 16) | (enabled ? (1u << 24) : 0u);
}

/// The rule's palette index when it is enabled and first <= byte <= last, otherwise -1.
constexpr int MatchRule(ColourRule rule, uint8_t byte)
{
    return (RuleEnabled(rule) && RuleFirst(rule) <= byte && byte <= RuleLast(rule))
               ? RuleColourIndex(rule)
               : -1;
}

/// Palette index of the first of the five rules that matches the byte, or -1 (black).
constexpr int RuleColourFor(const ColourRule* rules, uint8_t byte)
{
    if (!rules)
        return -1;
    for (int i = 0; i < kColourRuleCount; ++i) {
        int colour = MatchRule(rules[i], byte);
        if (colour >= 0)
            return colour;
    }
    return -1;
}

/// One palette colour with the name the rule page shows.
struct PaletteColour {
    uint8_t red, green, blue;
    const char* name;
};

/// The eight fixed rule colours, by palette index; each reads on the view's white ground
/// (a contrast of 3 to 1 at least).
constexpr PaletteColour RulePalette[8] = {
    {222, 19, 0, "Red"},     {231, 104, 30, "Orange"}, {160, 140, 0, "Yellow"},
    {58, 148, 30, "Green"},  {53, 1, 159, "Blue"},     {133, 72, 133, "Violet"},
    {126, 126, 126, "Grey"}, {0, 0, 0, "Black"},
};
