// One line of a server directory listing, parsed: GNU `ls -al --full-time
// --group-directories-first` output or Windows `dir /-C` output. The parser
// fills the fields from left to right and stops at the first field that does
// not have the expected form; it never throws.
//
//   fs::VtfsZrpRemoteFile entry;
//   std::int32_t owner_state = 0;  // one per listing
//   if (!fs::VtfsZrpRemoteFile::is_head(line, win32_dir))
//       entry.parse(line, win32_dir, false, false, QString(), owner_state);
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <string>

namespace fs {

class VtfsZrpRemoteFile {
public:
    VtfsZrpRemoteFile() = default;
    VtfsZrpRemoteFile(const VtfsZrpRemoteFile&) = default;
    VtfsZrpRemoteFile& operator=(const VtfsZrpRemoteFile&) = default;
    virtual ~VtfsZrpRemoteFile() = default;

    // A block total line of `ls`, or a `dir` line that begins with a space
    // (volume, serial number, directory title, counts).
    static bool is_head(const std::u16string& line, bool dir);

    // modified() is the listed date and time (seconds resolution) as an
    // instant: with the offset that an `ls` line gives, else read in the
    // client's local zone; carried with that offset from UTC.
    //
    // owner_state belongs to the caller and is carried across the lines of one
    // listing: negative = no owner column, 0 = width not known yet, positive =
    // the owner column's width.
    void parse(const std::u16string& line, bool dir, bool hidden, bool junction_as_link, const QString& needle,
               std::int32_t& owner_state);

    const QString& error_text() const { return error_text_; }
    bool has_error() const { return !error_text_.isEmpty(); }
    const QString& raw_line() const { return raw_line_; }
    bool from_dir() const { return from_dir_; }
    std::int32_t owner_width() const { return owner_width_; }
    QChar type() const { return type_; }
    const QString& permissions() const { return permissions_; }
    const QString& owner() const { return owner_; }
    const QString& group() const { return group_; }
    const QDateTime& modified() const { return modified_; }
    std::int64_t size() const { return size_; }
    const QString& name() const { return name_; }
    const QString& link_target() const { return link_target_; }
    std::uint32_t link_count() const { return link_count_; }
    bool hidden() const { return hidden_; }
    bool is_junction() const { return junction_; }
    bool is_dir() const { return type_ == QLatin1Char('d') || type_ == QLatin1Char('D'); }
    bool is_link() const { return type_ == QLatin1Char('l') || type_ == QLatin1Char('L'); }

private:
    // The next token of `remaining`, which loses the token and the run of
    // spaces after it; the token keeps all but one of those spaces, so that
    // tokens joined by one space give back the original text.
    static QStringView next_token(QStringView& remaining);

    void parse_ls(QStringView line);
    // Name and target of a link line from the text after the time fields.
    void split_link(QStringView rest);
    // False when the line stopped before the owner-and-name part.
    bool parse_dir(QStringView line, bool junction_as_link, const QString& needle, std::int32_t& owner_state);
    void split_owner_and_name(QStringView rest, const QString& needle, std::int32_t& owner_state);

    QString error_text_;
    QString raw_line_;
    bool from_dir_ = false;
    std::int32_t owner_width_ = 0;
    QChar type_;
    QString permissions_;
    QString owner_;
    QString group_;
    QDateTime modified_;
    std::int64_t size_ = 0;
    QString name_;
    QString link_target_;
    std::uint32_t link_count_ = 0;
    bool hidden_ = false;
    bool junction_ = false;
};

}  // namespace fs
