#pragma once

#include <QList>
#include <QString>

// Splits plain message text into text, link and mention segments with linear scanners (no
// regular expression runs on message text).
namespace tl::linkable {

// How a mention ends: the composers close it with U+200B; task comments run it to the line's end
// and take an optional closing U+200B.
enum class MentionPattern { Default, TaskComment };

enum class SegmentKind { Text, Url, Mention };

struct Segment {
    SegmentKind kind = SegmentKind::Text;
    QString text; // as shown: U+200B removed except inside links
    QString name; // a mention's name: the text without its leading "@", untrimmed
    bool operator==(const Segment&) const = default;
};

// A match of one of the patterns over the original text, [start, end).
struct Match {
    int start = 0;
    int end = 0;
};

// Every match of the mention pattern / of the link pattern ("http", optional "s", "://" and at
// least one character up to the next white space, letters in either case), left to right.
QList<Match> findMentions(const QString& text, MentionPattern pattern = MentionPattern::Default);
QList<Match> findUrls(const QString& text);
// True for the characters a link stops at (U+200B is not one of them).
bool isLinkSpace(QChar c);

QList<Segment> parse(const QString& text, MentionPattern pattern = MentionPattern::Default);

// "@all" in any case addresses everybody and is never tappable.
bool isEveryone(const QString& mentionName);

} // namespace tl::linkable
