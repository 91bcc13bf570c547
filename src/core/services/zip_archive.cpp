/*
 * Packs a folder into a ZIP file and unpacks a ZIP file into a folder, using libarchive for the
 * format and plain POSIX calls for listing and patching. writeFolder first lists the whole tree
 * with listFolder, then streams each entry into a deflate ZIP at level 1 and closes it, then
 * rewrites the finished file's headers with markNamesUtf8; a failure after the target is created
 * removes the partial file. extractInto reads entries one at a time, refuses bad names, hard links
 * and links whose targets climb out, skips other special types, and writes the rest under the
 * canonical output root. Both return an empty string on success and a message otherwise.
 */
#include "src/core/services/zip_archive.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tl::zip_archive {
namespace {

// One item to store: the path to open on disk, the name it gets inside the archive, and the stat
// taken while listing, which fixes its type, permissions, mtime and stored size.
struct Entry {
    std::string fsPath;
    std::string name; // relative, "/" between components, folders end in "/"
    struct stat st { };
};

// Deleters that let unique_ptr free each libarchive object on every early return; ArchiveFree
// serves both the ZIP writer and the disk writer, since both are freed with archive_write_free.
struct ArchiveFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// The library's last error text for `a`, or `fallback` when it reports none.
QString libraryMessage(archive* a, const char* fallback)
{
    const char* m = archive_error_string(a);
    return QString::fromUtf8(m ? m : fallback);
}

// Lists `dir` depth-first in name order, following links. A folder reached again through a link
// while inside it is skipped, so a link loop ends.
void listFolder(const std::string& dir, const std::string& rel, std::vector<std::pair<dev_t, ino_t>>& chain,
    std::vector<Entry>& out, QString& error)
{
    // On failure the message goes into `error` and listing returns; callers check `error`, not a
    // return value.
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        error = QStringLiteral("cannot list %1").arg(QString::fromLocal8Bit(dir.c_str()));
        return;
    }
    // All names are read and the handle is closed before any recursion, so a deep tree does not
    // hold one open directory per level.
    std::vector<std::string> names;
    while (dirent* de = ::readdir(d)) {
        const std::string n = de->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    ::closedir(d);
    // A byte-wise sort makes the archive order independent of the order readdir returns.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        Entry e;
        e.fsPath = dir + '/' + n;
        // stat, not lstat, follows links: a link to a file is stored as a regular file with the
        // target's content, and a link to a folder is descended into under the link's own name.
        if (::stat(e.fsPath.c_str(), &e.st) != 0)
            continue; // a dangling link has nothing to store
        if (S_ISDIR(e.st.st_mode)) {
            // Folders are compared by device and inode, so one folder reached under two names
            // matches. `chain` holds only the folders on the current path (pushed before
            // recursing, popped after), so a folder linked from two sibling places is listed
            // twice, while a link back to an ancestor is skipped; for example, at "a/loop"
            // pointing to "a", the id of "a" is already in the chain.
            const std::pair<dev_t, ino_t> id {e.st.st_dev, e.st.st_ino};
            if (std::find(chain.begin(), chain.end(), id) != chain.end())
                continue;
            // The folder's own entry goes in before its contents, so a reader meets each parent
            // before its children.
            e.name = rel + n + '/';
            out.push_back(e);
            chain.push_back(id);
            listFolder(e.fsPath, e.name, chain, out, error);
            chain.pop_back();
            // An error from a deeper level stops the listing at once instead of going on with the
            // siblings.
            if (!error.isEmpty())
                return;
        } else if (S_ISREG(e.st.st_mode)) {
            e.name = rel + n;
            out.push_back(e);
        }
    }
}

// The appended slash keeps "/data/ab" from counting as inside "/data/a"; a folder given with a
// trailing slash is used as it is.
bool within(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// A link target that stays inside: only leading ".." steps, no more of them than the link's
// depth, no absolute target. After a named step no ".." may follow, since that step may itself
// be a link.
bool linkStaysInside(const std::string& linkName, const std::string& target)
{
    // `depth` is the number of folders above the link inside the root. Example: link "a/b/l" has
    // depth 2, so "../../x" uses both steps and passes, "../../../x" drives depth to -1 and fails,
    // and "x/../y" fails because ".." follows a named step.
    if (target.empty() || target[0] == '/')
        return false;
    int depth = int(std::count(linkName.begin(), linkName.end(), '/'));
    bool named = false;
    size_t start = 0;
    // The `<=` bound lets the last step be handled even without a trailing slash; empty and "."
    // steps are ignored, so "./../x" counts as one ".." step.
    while (start <= target.size()) {
        const size_t end = std::min(target.find('/', start), target.size());
        const std::string part = target.substr(start, end - start);
        if (part == "..") {
            if (named || --depth < 0)
                return false;
        } else if (!part.empty() && part != ".") {
            named = true;
        }
        start = end + 1;
    }
    return true;
}

// A relative entry name without "..", absolute or empty steps.
QString badName(const std::string& name)
{
    // Steps are split on "/", and only a step exactly two characters long and equal to ".." is
    // refused, so "..." or "..a" pass; the empty last step of a folder name such as "a/" passes as
    // well.
    if (name.empty())
        return QStringLiteral("Empty entry name");
    if (name[0] == '/')
        return QStringLiteral("Path is absolute");
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return QStringLiteral("Path contains '..'");
        start = end + 1;
    }
    return {};
}

// ZIP stores integers little-endian; these assemble them byte by byte whatever the host order,
// e.g. bytes 0x34 0x12 give 0x1234.
quint16 le16(const uchar* p)
{
    return quint16(p[0] | p[1] << 8);
}
quint32 le32(const uchar* p)
{
    return quint32(le16(p)) | quint32(le16(p + 2)) << 16;
}
quint64 le64(const uchar* p)
{
    return quint64(le32(p)) | quint64(le32(p + 4)) << 32;
}

// Reads the two flag bytes at `headerOffset + flagOffset`, sets 0x08 in the second (the high byte
// of the little-endian field) and writes them back; a short read or write returns false.
bool setUtf8Flag(int fd, quint64 headerOffset, int flagOffset)
{
    uchar flags[2];
    if (::pread(fd, flags, 2, off_t(headerOffset + flagOffset)) != 2)
        return false;
    flags[1] |= 0x08; // bit 11 of the general-purpose flags
    return ::pwrite(fd, flags, 2, off_t(headerOffset + flagOffset)) == 2;
}

// The library sets the UTF-8 flag only on names outside ASCII; receivers are told for every
// entry, in the central directory and in each local header.
bool markNamesUtf8(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Closes the descriptor on every return path below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer {fd};
    struct stat st { };
    // 22 bytes is the size of the end-of-central-directory record with no comment, so a shorter
    // file cannot hold one.
    if (::fstat(fd, &st) != 0 || st.st_size < 22)
        return false;
    // The end record is followed by at most a 65535-byte comment, so it lies in the last 65557
    // bytes; the scan goes backwards from the last position where a whole record fits and takes
    // the first "PK\5\6" it meets.
    const qint64 tailSize = qMin<qint64>(st.st_size, 65535 + 22);
    std::vector<uchar> tail(static_cast<size_t>(tailSize));
    if (::pread(fd, tail.data(), tail.size(), off_t(st.st_size - tailSize)) != tailSize)
        return false;
    qint64 eocd = -1;
    for (qint64 i = tailSize - 22; i >= 0; --i) {
        if (tail[i] == 'P' && tail[i + 1] == 'K' && tail[i + 2] == 5 && tail[i + 3] == 6) {
            eocd = i;
            break;
        }
    }
    if (eocd < 0)
        return false;
    // Fields of the end record by ZIP layout: entry count at offset 10, directory size at 12,
    // directory offset at 16.
    quint64 count = le16(&tail[eocd + 10]);
    quint64 cdSize = le32(&tail[eocd + 12]);
    quint64 cdOffset = le32(&tail[eocd + 16]);
    // A field at its all-ones maximum means the true value lives in the ZIP64 record: the 20-byte
    // locator just before the end record gives at its offset 8 where the 56-byte ZIP64 record
    // starts, and that record holds the 64-bit count, size and offset at 32, 40 and 48.
    if (count == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) {
        if (eocd < 20 || le32(&tail[eocd - 20]) != 0x07064b50)
            return false;
        uchar record[56];
        if (::pread(fd, record, sizeof record, off_t(le64(&tail[eocd - 20 + 8]))) != sizeof record
            || le32(record) != 0x06064b50)
            return false;
        count = le64(record + 32);
        cdSize = le64(record + 40);
        cdOffset = le64(record + 48);
    }
    // The whole central directory is read into memory, patched there, and written back in one go
    // at the end, so every local header is patched before the directory is rewritten.
    std::vector<uchar> cd(static_cast<size_t>(cdSize));
    if (::pread(fd, cd.data(), cd.size(), off_t(cdOffset)) != qint64(cdSize))
        return false;
    size_t at = 0;
    for (quint64 i = 0; i < count; ++i) {
        // Each central header is 46 fixed bytes followed by name, extra field and comment, whose
        // lengths sit at offsets 28, 30 and 32; the local header's offset is at 42.
        if (at + 46 > cd.size() || le32(&cd[at]) != 0x02014b50)
            return false;
        // The flags are at offset 8; byte 9 is their high byte, where 0x08 is bit 11.
        cd[at + 9] |= 0x08;
        const size_t nameLen = le16(&cd[at + 28]), extraLen = le16(&cd[at + 30]), commentLen = le16(&cd[at + 32]);
        quint64 local = le32(&cd[at + 42]);
        if (local == 0xFFFFFFFF) {
            // The ZIP64 extra field holds the sizes that overflowed, then the offset.
            size_t e = at + 46 + nameLen;
            const size_t end = e + extraLen;
            while (e + 4 <= end && e + 4 <= cd.size()) {
                const quint16 id = le16(&cd[e]), len = le16(&cd[e + 2]);
                if (id == 0x0001) {
                    size_t field = e + 4;
                    // In the ZIP64 field, an 8-byte value is present only for each size that
                    // overflowed, uncompressed (offset 24) before compressed (offset 20); example:
                    // both sizes at maximum puts the offset at 16 bytes into the field's data.
                    if (le32(&cd[at + 24]) == 0xFFFFFFFF)
                        field += 8;
                    if (le32(&cd[at + 20]) == 0xFFFFFFFF)
                        field += 8;
                    if (field + 8 <= cd.size())
                        local = le64(&cd[field]);
                    break;
                }
                e += 4 + len;
            }
        }
        // A local header keeps its flags at offset 6.
        if (!setUtf8Flag(fd, local, 6))
            return false;
        // Steps to the next central header past this one's variable parts.
        at += 46 + nameLen + extraLen + commentLen;
    }
    return ::pwrite(fd, cd.data(), cd.size(), off_t(cdOffset)) == qint64(cdSize);
}

} // namespace

QString writeFolder(const QString& folderPath, const QString& targetPath, const std::function<void(double)>& report)
{
    // canonicalFilePath resolves links and yields an empty string for a path that does not exist.
    const QString folder = QFileInfo(folderPath).canonicalFilePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QStringLiteral("cannot list %1").arg(folderPath);
    // The target's parent folder is canonicalized the same way so the comparison with `folder` is
    // on resolved paths; an archive inside the folder would land among the files it packs. An
    // empty `targetDir` skips the check and leaves the failure to opening the file.
    const QString targetDir = QFileInfo(QFileInfo(targetPath).absolutePath()).canonicalFilePath();
    if (!targetDir.isEmpty() && within(targetDir, folder))
        return kTargetInsideFolder;

    std::vector<Entry> entries;
    std::vector<std::pair<dev_t, ino_t>> chain;
    struct stat root { };
    // Seeding the chain with the root lets a link back to the root itself be skipped as well.
    if (::stat(QFile::encodeName(folder).constData(), &root) == 0)
        chain.push_back({root.st_dev, root.st_ino});
    QString error;
    // An empty starting name makes entry names relative, such as "sub/" and "sub/file".
    listFolder(QFile::encodeName(folder).toStdString(), std::string(), chain, entries, error);
    if (!error.isEmpty())
        return error;

    std::unique_ptr<archive, ArchiveFree> a(archive_write_new());
    archive_write_set_format_zip(a.get());
    archive_write_set_option(a.get(), "zip", "compression", "deflate");
    // Level 1 trades size for speed. A last-block size of 1 keeps libarchive from padding the
    // output to a whole block.
    archive_write_set_option(a.get(), "zip", "compression-level", "1");
    archive_write_set_option(a.get(), "zip", "hdrcharset", "UTF-8");
    archive_write_set_bytes_per_block(a.get(), 64 * 1024);
    archive_write_set_bytes_in_last_block(a.get(), 1);
    const QByteArray target = QFile::encodeName(targetPath);
    if (archive_write_open_filename(a.get(), target.constData()) != ARCHIVE_OK)
        return libraryMessage(a.get(), "cannot create the archive");

    // Used only once the target exists: closes the writer, removes the partial file and hands the
    // message back for returning.
    auto fail = [&](const QString& message) {
        archive_write_close(a.get());
        QFile::remove(targetPath);
        return message;
    };
    // One 1 MiB buffer is reused for every file.
    std::vector<char> buffer(1 << 20);
    // The share divides files done by all entries, folders included; with two files and one folder
    // the reports are 1/3 and 2/3. With no entries the loop never runs, so nothing divides by
    // zero.
    const double total = double(entries.size());
    qint64 filesDone = 0;
    for (const Entry& e : entries) {
        std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
        archive_entry_update_pathname_utf8(entry.get(), e.name.c_str());
        const bool dir = S_ISDIR(e.st.st_mode);
        archive_entry_set_filetype(entry.get(), dir ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry.get(), e.st.st_mode & 0777);
        archive_entry_set_mtime(entry.get(), e.st.st_mtim.tv_sec, e.st.st_mtim.tv_nsec);
        // The size comes from the stat taken while listing; the content is read afterwards.
        archive_entry_set_size(entry.get(), dir ? 0 : e.st.st_size);
        int fd = -1;
        if (!dir) {
            // The file is opened before its header is written, so an unreadable file fails before
            // any trace of it reaches the archive.
            fd = ::open(e.fsPath.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return fail(QStringLiteral("cannot read %1").arg(QString::fromLocal8Bit(e.fsPath.c_str())));
        }
        // Results below ARCHIVE_WARN are failures; warnings let writing go on.
        if (archive_write_header(a.get(), entry.get()) < ARCHIVE_WARN) {
            if (fd >= 0)
                ::close(fd);
            return fail(libraryMessage(a.get(), "cannot write the archive"));
        }
        if (fd >= 0) {
            ssize_t n;
            while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
                if (archive_write_data(a.get(), buffer.data(), size_t(n)) < 0) {
                    ::close(fd);
                    return fail(libraryMessage(a.get(), "cannot write the archive"));
                }
            }
            ::close(fd);
            // A negative result from the last read is a read error rather than the end of the
            // file.
            if (n < 0)
                return fail(QStringLiteral("cannot read %1").arg(QString::fromLocal8Bit(e.fsPath.c_str())));
            ++filesDone;
            if (report)
                report(double(filesDone) / total);
        }
    }
    // Closing writes the central directory; only then does the file have the structure
    // markNamesUtf8 patches.
    if (archive_write_close(a.get()) != ARCHIVE_OK) {
        const QString message = libraryMessage(a.get(), "cannot finish the archive");
        QFile::remove(targetPath);
        return message;
    }
    if (!markNamesUtf8(target)) {
        QFile::remove(targetPath);
        return QStringLiteral("cannot finish the archive");
    }
    return {};
}

QString extractInto(const QString& archivePath, const QString& outputDir)
{
    // The prefix holds no links, so the library's link check covers exactly the entries' steps.
    const QString root = QFileInfo(outputDir).canonicalFilePath();
    if (root.isEmpty())
        return QStringLiteral("cannot open %1").arg(outputDir);
    const std::string rootUtf8 = root.toStdString();

    std::unique_ptr<archive, ReadFree> in(archive_read_new());
    archive_read_support_format_zip(in.get());
    const QByteArray source = QFile::encodeName(archivePath);
    // The archive is read in blocks of 64 KiB.
    if (archive_read_open_filename(in.get(), source.constData(), 1 << 16) != ARCHIVE_OK)
        return libraryMessage(in.get(), "cannot open the archive");
    std::unique_ptr<archive, ArchiveFree> out(archive_write_disk_new());
    // TIME restores stored modification times; SECURE_SYMLINKS makes libarchive refuse to write
    // through a link already on disk; SECURE_NODOTDOT refuses ".." in paths.
    archive_write_disk_set_options(
        out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);

    archive_entry* entry = nullptr;
    QString error;
    for (;;) {
        // Per entry: header, name and type checks, output header, data blocks, then finishing the
        // entry; any failure sets `error` and breaks out to the shared cleanup.
        const int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN) {
            error = libraryMessage(in.get(), "damaged archive");
            break;
        }
        const char* utf8 = archive_entry_pathname_utf8(entry);
        // The UTF-8 name is preferred, then the raw one; with neither, the empty name fails in
        // badName.
        const std::string name = utf8 ? utf8 : (archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "");
        if (const QString bad = badName(name); !bad.isEmpty()) {
            error = bad + QStringLiteral(": ") + QString::fromStdString(name);
            break;
        }
        if (archive_entry_hardlink(entry)) {
            error = QStringLiteral("Hard links are not extracted: ") + QString::fromStdString(name);
            break;
        }
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink_utf8(entry);
            if (!target)
                target = archive_entry_symlink(entry);
            // The target is checked against the relative name, before the root is put in front, so
            // the depth counts only the archive's own folders.
            if (!target || !linkStaysInside(name, target)) {
                error = QStringLiteral("Link target leaves the folder: ") + QString::fromStdString(name);
                break;
            }
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            continue; // devices, pipes and the like have no place in a received folder
        }
        // The entry's name is replaced by its absolute path under the root, so libarchive writes
        // there and not relative to the process's working folder.
        archive_entry_update_pathname_utf8(entry, (rootUtf8 + '/' + name).c_str());
        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN) {
            error = libraryMessage(out.get(), "cannot write the entry");
            break;
        }
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int d;
        // Blocks carry their offset, so holes in a sparse file are kept. The loop ends on
        // ARCHIVE_EOF, which folders and links return at once since they have no data.
        while ((d = archive_read_data_block(in.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            if (archive_write_data_block(out.get(), block, size, offset) < ARCHIVE_WARN) {
                // Forcing `d` to fatal makes the check below break; `error` is already set, so the
                // reader's message does not replace it.
                d = ARCHIVE_FATAL;
                error = libraryMessage(out.get(), "cannot write the entry");
                break;
            }
        }
        if (d < ARCHIVE_WARN) {
            if (error.isEmpty())
                error = libraryMessage(in.get(), "damaged archive");
            break;
        }
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN) {
            error = libraryMessage(out.get(), "cannot write the entry");
            break;
        }
    }
    // Both sides are closed after success and after a break alike; entries already written stay on
    // disk.
    archive_write_close(out.get());
    archive_read_close(in.get());
    return error;
}

} // namespace tl::zip_archive
