#pragma once

// The settings file: an INI file held whole in memory, and TMemIniFileEx,
// which adds a current section and integer and rectangle values on it.
//
// File format, as the program has always written and read it:
// - lines end at CR LF, lone CR or lone LF; a NUL byte is a byte like any
//   other (it neither ends a line nor the text, so nothing after it is lost);
// - every line is trimmed of bytes <= 32 at both ends; empty lines and lines
//   starting with ';' are dropped, as are lines before the first header;
// - "[name]" opens a new section (the name trimmed), even when a section of
//   that name exists already: sections are never merged;
// - a line with '=' is an entry, kept as trimmed name, '=', trimmed value;
//   any other line is kept as it is and written back, but never found.
// Section and entry names are compared without regard to ASCII letter case;
// where a name occurs twice, the last one is found.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FileReplacement.h"

namespace morvex {

// Screen pixels; right = left + width, bottom = top + height.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// The settings path that belongs to a program file: its extension (from the
// last '.' after the last '/') replaced by ".ini", or ".ini" appended when the
// file name has no '.'.
std::string SettingsPathFor(const std::string& programFile);

// SettingsPathFor the running program file.
std::string SettingsPath();

// The integer rule of the settings file: leading blanks (' ' only), then
// either an optional sign and decimal digits within the 32-bit signed range,
// or '$', 'x', 'X', "0x" or "0X" and hexadecimal digits with a value below
// 2^32, taken as two's complement. Nothing may follow the digits. "010" is 10.
bool TryStrToInt(std::string_view text, std::int32_t& value);

class TMemIniFile {
public:
    // Loads the file at `fileName`. Nothing there, a folder or any other thing
    // that is not a regular file gives no sections (a FIFO or a device is never
    // opened, so nothing can block). A regular file that cannot be opened or
    // read throws EFOpenError with the path.
    explicit TMemIniFile(std::string fileName);
    virtual ~TMemIniFile() = default;

    TMemIniFile(const TMemIniFile&) = delete;
    TMemIniFile& operator=(const TMemIniFile&) = delete;

    const std::string& FileName() const { return fileName_; }

    // The value of the entry (its line after the first '='), or `defaultValue`
    // when the section or the entry does not exist.
    std::string ReadValue(std::string_view section, std::string_view name,
                          std::string_view defaultValue) const;

    // Replaces the line of the entry, at its place, with name=value as given
    // here; appends it to the section when there is no such entry; adds the
    // section at the end when there is no such section.
    void WriteValue(std::string_view section, std::string_view name, std::string_view value);

    // The value read by the integer rule; `defaultValue` when it is absent or
    // not an integer.
    std::int32_t ReadInt(std::string_view section, std::string_view name,
                         std::int32_t defaultValue) const;
    void WriteInt(std::string_view section, std::string_view name, std::int32_t value);

    // The file's text as SaveFile writes it: each section's header and lines
    // followed by an empty line, every line ended with CR LF.
    std::string Text() const;

    // Replaces the file with Text() by ReplaceFile: the file is always either
    // the old or the new text in full and stays the same file (links, owner,
    // group and mode). Throws EFileWriteError with the path and the reason,
    // leaving the old file as it was and no temporary file behind, when
    // anything fails (a read-only file or folder, a full disk, a path that is
    // a folder or a FIFO, a hard-linked file).
    void Save() const;
    // Save, reporting a failure only as false. Never throws.
    bool SaveFile() const;

    // Replaces the write(2) used by Save.
    void SetWriteFunction(WriteFunction write) { write_ = std::move(write); }

private:
    struct Section {
        std::string name;
        std::vector<std::string> lines;
    };

    void Load();
    void Parse(std::string_view text);
    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);

    std::string fileName_;
    std::vector<Section> sections_;
    WriteFunction write_;
};

class TMemIniFileEx : public TMemIniFile {
public:
    // Loads the settings file of the running program (SettingsPath()).
    TMemIniFileEx();
    explicit TMemIniFileEx(std::string fileName);

    // The section of the operations below that take no section.
    std::string CurrentSection;

    using TMemIniFile::ReadInt;
    using TMemIniFile::WriteInt;
    std::int32_t ReadInt(std::string_view name, std::int32_t defaultValue) const;
    void WriteInt(std::string_view name, std::int32_t value);

    // Stored as "top,left,bottom,right". Reading cuts the text as NextField
    // does at ',' three times (a piece without a ',' after it is missing and
    // cuts nothing) and takes the rest as the fourth piece; each edge whose
    // piece is missing or not an integer (a NUL is no digit) keeps the
    // default's.
    Rect ReadRect(std::string_view section, std::string_view name, const Rect& defaultRect) const;
    void WriteRect(std::string_view section, std::string_view name, const Rect& rect);
    Rect ReadRect(std::string_view name, const Rect& defaultRect) const;
    void WriteRect(std::string_view name, const Rect& rect);
};

}  // namespace morvex
