/*
 * Writes directory entries as the text of ls or dir, one line per call of the sink. Both forms
 * first pass the entries through keep_listable, which drops names that would break a line and
 * cleans the owner and group texts, then sort them. ls next measures all entries for its column
 * widths before it writes the first one, while dir uses fixed widths and adds up totals for its
 * closing lines. Each returns the number of entries dropped.
 */
#include "proxy/ListingFormatter.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace proxy {

namespace {

// Decimal digits of the value; 0 counts as one digit.
std::size_t digits(std::uint64_t value) {
    std::size_t n = 1;
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

void append_number(std::string& out, std::uint64_t value) {
    // Enough for the 20 digits of the largest 64-bit value, so to_chars cannot run out of room.
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, end);
}

// A value wider than the column is written whole and pushes the rest of the line along.
void append_right(std::string& out, std::uint64_t value, std::size_t width) {
    const std::size_t n = digits(value);
    if (n < width) out.append(width - n, ' ');
    append_number(out, value);
}

// Two digits with a leading zero, 7 as "07". Only the last two digits of a larger value are kept,
// and a negative one would not give digits.
void append_two(std::string& out, int value) {
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

// Characters on screen, which for the names ls pads is the number of code
// points (user and group names are not wide characters in practice).
std::size_t shown_width(const std::string& text) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so a two-byte letter
    // takes one place.
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// True for real folders only. A link to a folder is not one here: ls adds that case in its sort,
// and dir counts such a link as a file.
bool is_folder(const DirectoryEntry& e) { return S_ISDIR(e.mode); }
bool is_device(const DirectoryEntry& e) { return S_ISCHR(e.mode) || S_ISBLK(e.mode); }

// The --full-time stamp: "2024-01-31 12:34:56.123456789 +0100" in the
// process's zone; the seconds since the epoch where the zone data has no
// answer (far outside the years a calendar covers).
void append_full_time(std::string& out, std::int64_t seconds, std::uint32_t nanoseconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm tm;
    if (!localtime_r(&t, &tm)) {
        out += std::to_string(seconds);
        return;
    }
    const long long year = static_cast<long long>(tm.tm_year) + 1900;
    // Years are padded to four digits, 33 as "0033"; others are written as plain numbers.
    if (year >= 0 && year <= 9999) {
        out += static_cast<char>('0' + year / 1000);
        out += static_cast<char>('0' + year / 100 % 10);
        append_two(out, static_cast<int>(year % 100));
    } else {
        out += std::to_string(year);
    }
    out += '-';
    append_two(out, tm.tm_mon + 1);
    out += '-';
    append_two(out, tm.tm_mday);
    out += ' ';
    append_two(out, tm.tm_hour);
    out += ':';
    append_two(out, tm.tm_min);
    out += ':';
    append_two(out, tm.tm_sec);
    out += '.';
    char nanos[10];
    // The remainder keeps the value within nine digits. They are filled from the right, so 5000
    // gives "000005000".
    std::uint32_t rest = nanoseconds % 1000000000u;
    for (int i = 8; i >= 0; --i) {
        nanos[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    out.append(nanos, 9);
    long offset = tm.tm_gmtoff;
    // The sign is written before the division, which would lose it for offsets under an hour:
    // -1800 seconds gives "-0030", and -12600 gives "-0330".
    out += offset < 0 ? " -" : " +";
    if (offset < 0) offset = -offset;
    append_two(out, static_cast<int>(offset / 3600));
    append_two(out, static_cast<int>(offset / 60 % 60));
}

// Column widths shared by all lines of one listing. major and minor stay 0 when there are no
// devices.
struct LsWidths {
    std::size_t links = 0, owner = 0, group = 0, size = 0, major = 0, minor = 0;
};

LsWidths ls_widths(const std::vector<DirectoryEntry>& entries) {
    LsWidths w;
    for (const auto& e : entries) {
        w.links = std::max(w.links, digits(e.links));
        w.owner = std::max(w.owner, shown_width(e.owner));
        w.group = std::max(w.group, shown_width(e.group));
        if (is_device(e)) {
            w.major = std::max(w.major, digits(e.device_major));
            w.minor = std::max(w.minor, digits(e.device_minor));
            // A device shows "major, minor" in the size column, hence the 2 for the comma and
            // blank. Taking the running maxima is enough, because they change only at a device and
            // each device updates the size: 8, 1 and then 253, 0 give 4 and then 3 + 2 + 1 = 6.
            w.size = std::max(w.size, w.major + 2 + w.minor);
        } else {
            w.size = std::max(w.size, digits(e.size));
        }
    }
    return w;
}

// A name column: left-aligned and padded, or an id right-aligned, as ls
// prints a user or group it has no name for.
void append_name_column(std::string& out, const std::string& text, bool is_id, std::size_t width) {
    // In a column of 6, "root" becomes "root" and two blanks, the id 1000 two blanks and "1000";
    // one more blank then parts it from the next column.
    const std::size_t n = shown_width(text);
    if (is_id && n < width) out.append(width - n, ' ');
    out += text;
    if (!is_id && n < width) out.append(width - n, ' ');
    out += ' ';
}

void append_ls_line(std::string& out, const DirectoryEntry& e, const LsWidths& w) {
    out += ListingFormatter::mode_text(e.mode);
    out += ' ';
    append_right(out, e.links, w.links);
    out += ' ';
    append_name_column(out, e.owner, e.owner_is_id, w.owner);
    append_name_column(out, e.group, e.group_is_id, w.group);
    if (is_device(e)) {
        // When file sizes are wider than the device pair, the difference goes in front of the
        // major number. With a size width of 10 and widths 3 and 1, the major number gets 3 + 4
        // places, and the whole again takes 10.
        const std::size_t blanks = w.size > w.major + 2 + w.minor ? w.size - (w.major + 2 + w.minor) : 0;
        append_right(out, e.device_major, w.major + blanks);
        out += ", ";
        append_right(out, e.device_minor, w.minor);
    } else {
        append_right(out, e.size, w.size);
    }
    out += ' ';
    append_full_time(out, e.mtime_sec, e.mtime_nsec);
    out += ' ';
    out += e.name;
    if (S_ISLNK(e.mode)) {
        out += " -> ";
        out += e.link_target;
    }
}

std::string dir_time(std::int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm tm;
    // Gives strftime defined fields to print when the time cannot be converted.
    if (!localtime_r(&t, &tm)) std::memset(&tm, 0, sizeof tm);
    char buf[48];
    strftime(buf, sizeof buf, "%Y/%m/%d  %H:%M", &tm);
    return buf;
}

// Counts bytes, which equals places on screen for the numbers it is used on.
std::string pad_left(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace

namespace {

// The length of the printable character at the start of [p, end): a valid
// UTF-8 sequence that is no control (C0, DEL, C1), no surrogate and no
// overlong form; 0 when there is none.
std::size_t printable_at(const unsigned char* p, const unsigned char* end) {
    const unsigned char b = *p;
    if (b < 0x80) return b < 0x20 || b == 0x7F ? 0 : 1;
    int extra;
    std::uint32_t c, min;
    // The first byte tells how many bytes follow and gives the top bits; min is the smallest code
    // that needs this length. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9, which passes. C0 AF gives
    // 0x2F, below 0x80, and is refused as overlong.
    if ((b & 0xE0) == 0xC0) { extra = 1; c = b & 0x1F; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { extra = 2; c = b & 0x0F; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { extra = 3; c = b & 0x07; min = 0x10000; }
    else return 0;
    // The sequence is cut off by the end of the text; this must be tested before the following
    // bytes are read.
    if (end - p <= extra) return 0;
    for (int k = 1; k <= extra; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[k] & 0x3F);
    }
    // Overlong forms, surrogates, beyond Unicode, and the C1 controls.
    if (c < min || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF || (c >= 0x80 && c <= 0x9F)) return 0;
    return static_cast<std::size_t>(extra) + 1;
}

}  // namespace

// Whether the text can stand in a line unchanged. A line feed in a name would otherwise start a
// line of its own. An empty text passes, so a link whose target could not be read is still listed.
bool ListingFormatter::is_listable(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const std::size_t n = printable_at(p, end);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

std::string ListingFormatter::column_text(std::string_view text) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const std::size_t n = printable_at(p, end);
        // A blank would split the column and move every later field.
        if (n == 0 || *p == ' ') {
            out += '?';
            // Steps over one byte only, so a valid character right after a bad byte is kept. The
            // result is never empty, as an empty column would shift the later fields too.
            ++p;
        } else {
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
        }
    }
    return out.empty() ? "?" : out;
}

// Ten characters, the type and three groups of three: 0100644 gives "-rw-r--r--", 0104755 gives
// "-rwsr-xr-x", and 0104644 gives "-rwSr--r--".
std::string ListingFormatter::mode_text(std::uint32_t mode) {
    char type;
    switch (mode & S_IFMT) {
    case S_IFREG: type = '-'; break;
    case S_IFDIR: type = 'd'; break;
    case S_IFLNK: type = 'l'; break;
    case S_IFBLK: type = 'b'; break;
    case S_IFCHR: type = 'c'; break;
    case S_IFIFO: type = 'p'; break;
    case S_IFSOCK: type = 's'; break;
    default: type = '?'; break;
    }
    auto bit = [mode](std::uint32_t b, char c) { return (mode & b) ? c : '-'; };
    // The execute place shows a set-id or sticky bit: lower case with the
    // execute bit, upper case without.
    auto special = [mode](std::uint32_t exec, std::uint32_t flag, char c) {
        if (mode & flag) return (mode & exec) ? c : static_cast<char>(c - 'a' + 'A');
        return (mode & exec) ? 'x' : '-';
    };
    return {type,
            bit(S_IRUSR, 'r'), bit(S_IWUSR, 'w'), special(S_IXUSR, S_ISUID, 's'),
            bit(S_IRGRP, 'r'), bit(S_IWGRP, 'w'), special(S_IXGRP, S_ISGID, 's'),
            bit(S_IROTH, 'r'), bit(S_IWOTH, 'w'), special(S_IXOTH, S_ISVTX, 't')};
}

// Has to run before sorting and measuring, because it removes entries and can change the length of
// owner and group. Returns how many entries went.
std::size_t ListingFormatter::keep_listable(std::vector<DirectoryEntry>& entries) {
    const std::size_t before = entries.size();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const DirectoryEntry& e) {
                                     // The target is tested for links only, since it is printed on
                                     // the same line as the name.
                                     return !is_listable(e.name) || (S_ISLNK(e.mode) && !is_listable(e.link_target));
                                 }),
                  entries.end());
    // Owner and group are the server's texts as much as the names are.
    for (auto& e : entries) {
        e.owner = column_text(e.owner);
        e.group = column_text(e.group);
    }
    return before - entries.size();
}

std::size_t ListingFormatter::ls(std::vector<DirectoryEntry> entries, bool folder, const LineSink& sink) {
    const std::size_t left_out = keep_listable(entries);
    std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        // Links to folders are grouped with the folders, as --group-directories-first does. Within
        // a group the order is by bytes, so "B" comes before "a", and "-x" even before ".".
        const bool a_folder = is_folder(a) || (S_ISLNK(a.mode) && a.link_to_directory);
        const bool b_folder = is_folder(b) || (S_ISLNK(b.mode) && b.link_to_directory);
        if (a_folder != b_folder) return a_folder;
        return a.name < b.name;  // char_traits compares as unsigned bytes
    });
    std::string line;
    if (folder) {
        std::uint64_t blocks = 0;
        // Sums the entries that are listed, so dropped names do not count. Blocks are 512 bytes
        // each: 3 of them give (3 + 1) / 2 = 2.
        for (const auto& e : entries) blocks += e.blocks;
        line = "total ";
        append_number(line, (blocks + 1) / 2);  // 1 KiB units, rounded up
        sink(line);
    }
    const LsWidths widths = ls_widths(entries);
    for (const auto& e : entries) {
        line.clear();
        append_ls_line(line, e, widths);
        sink(line);
    }
    return left_out;
}

std::size_t ListingFormatter::dir(std::vector<DirectoryEntry> entries, const std::string& shown,
                                  std::uint64_t free_bytes, const LineSink& sink) {
    const std::size_t left_out = keep_listable(entries);
    std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        // Puts "." and ".." ahead of everything, which the plain comparison would not do for a
        // name such as "-x". The rest is ordered without regard to case.
        auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
        if (rank(a.name) != rank(b.name)) return rank(a.name) < rank(b.name);
        return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    // The session folder itself adds nothing to the path; "a/b" becomes "\a\b" once the slashes
    // are turned.
    std::string folder = shown.empty() || shown == "." ? "" : "\\" + shown;
    std::replace(folder.begin(), folder.end(), '/', '\\');
    sink(" Volume in drive S is session");
    sink(" Volume Serial Number is 5A52-0001");
    sink("");
    sink(" Directory of S:\\session" + folder);
    sink("");
    std::uint64_t files = 0, dirs = 0, bytes = 0;
    for (const auto& e : entries) {
        std::string line = dir_time(e.mtime_sec) + "    ";
        if (is_folder(e)) {
            // "<DIR>" and its ten blanks take 15 places, the same as a 14-place size and one
            // blank, so all names start in one column.
            line += "<DIR>          " + e.name;
            ++dirs;
        } else {
            // Everything that is not a folder lands here. A link adds the length of its target
            // text to the bytes, not the size of the file it points to.
            line += pad_left(std::to_string(e.size), 14) + " " + e.name;
            ++files;
            bytes += e.size;
        }
        sink(line);
    }
    sink(pad_left(std::to_string(files), 16) + " File(s) " + pad_left(std::to_string(bytes), 14) + " bytes");
    // One place wider than the byte count above because " Dir(s) " is one character shorter than "
    // File(s) "; both numbers end in column 39. "." and ".." are counted as folders when they are
    // among the entries.
    sink(pad_left(std::to_string(dirs), 16) + " Dir(s) " + pad_left(std::to_string(free_bytes), 15) + " bytes free");
    return left_out;
}

}  // namespace proxy
