#pragma once
/// Texts shortened to their essential part for a narrow place: byte counts in units, paths
/// with their middle folders left out. No window code: the caller says what fits.

#include <cstdint>
#include <functional>
#include <string>

/// A byte count as read at a glance, in decimal units with three figures: "0 B", "999 B",
/// "1.00 kB", "20.0 MB", "1.50 GB".
std::string ByteCountText(uint64_t bytes);

/// A count with its thousands grouped: "20,000,000".
std::string GroupedCount(uint64_t count);

/// `text` as it is when `fits` takes it; else its last word that is a path (holds a '/')
/// with folders from its middle left out ("8N1 19200 /tmp/…/inst1"), the first ones kept
/// longest, the device's or file's own name always whole. When even "…/name" does not fit,
/// that shortest form is returned. UTF-8 in and out.
std::string FitPathText(const std::string& text,
                        const std::function<bool(const std::string&)>& fits);
