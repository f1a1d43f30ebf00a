/*
 * Loads the user's notifications from the service page by page, keeps them only while the centre
 * is open, and exposes them to QML as a filtered list model plus detail, category and unread-count
 * properties. open() clears all state and calls load(true). loadMore() calls load(false), which
 * sends the last known cursor as `before`. Each answer goes through received(), which drops keys
 * already seen, appends to m_all and passes the rows of the current category to the model. A
 * generation counter bumped by open() and close() makes answers from an earlier opening do
 * nothing. Marking read updates m_all and the model at once and posts to the service without
 * waiting.
 */
#include "NotificationCenter.h"

#include "ConversationRules.h"
#include "LinkOpener.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace lumova {

namespace notifications {

namespace {

// "update" is a type, not a selectable category. inCategory() keeps it out of "other", so such
// notifications appear only under "all".
const QString kAll = QStringLiteral("all");
const QString kCredits = QStringLiteral("credits");
const QString kSystem = QStringLiteral("system");
const QString kOther = QStringLiteral("other");
const QString kUpdate = QStringLiteral("update");

// Text of a member that may be text or a number; anything else is empty.
QString textOf(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    // Seventeen significant digits keep an integer id such as 1234567890123 as "1234567890123"
    // rather than in exponent form.
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
    return {};
}

}  // namespace

// The display order of the tabs. selectCategory() rejects any key not in this list, and
// categories() builds one entry per key.
QStringList categoryKeys() {
    return {kAll, kCredits, kSystem, kOther};
}

// An unknown key gives an empty label. displayTitle() asks only for credits or system, so it never
// gets one.
QString categoryLabel(const QString& key) {
    if (key == kAll) return QStringLiteral("全部");
    if (key == kCredits) return QStringLiteral("积分通知");
    if (key == kSystem) return QStringLiteral("系统通知");
    if (key == kOther) return QStringLiteral("其他");
    return {};
}

// An unknown category matches nothing. "other" takes every type except credits, system and update,
// including the empty type of a record that has none.
bool inCategory(const Notification& n, const QString& category) {
    if (category == kAll) return true;
    if (category == kCredits || category == kSystem) return n.type == category;
    if (category == kOther) return n.type != kCredits && n.type != kSystem && n.type != kUpdate;
    return false;
}

// Numbers are truncated toward zero. A string that parses wholly as an integer, after trimming, is
// taken as milliseconds (" 12345 " gives 12345). Anything else must be ISO 8601 text, or the
// result is nothing.
std::optional<qint64> parseTime(const QJsonValue& value) {
    if (value.isDouble()) return qint64(value.toDouble());
    if (!value.isString()) return std::nullopt;
    const QString text = value.toString().trimmed();
    bool ok = false;
    const qint64 ms = text.toLongLong(&ok);
    if (ok) return ms;
    // The form with milliseconds is tried first, then plain ISO.
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid()) return std::nullopt;
    return at.toMSecsSinceEpoch();
}

// Every JSON object yields a Notification, even an empty one; members that are missing stay empty.
std::optional<Notification> fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    Notification n;
    n.id = textOf(o.value(u"id"));
    // Only a string type is taken. A numeric or missing type becomes empty and therefore files
    // under "other".
    n.type = o.value(u"type").toString();
    n.title = textOf(o.value(u"title"));
    n.content = textOf(o.value(u"content"));
    const QJsonValue created = o.value(u"createdAt");
    n.createdAtMs = parseTime(created);
    // The cursor is createdAt in the form to send back: a number is written as integer
    // milliseconds, a string is kept untrimmed as received. An unparseable time leaves the cursor
    // empty, so load(false) passes over such records when it looks for where to continue.
    if (n.createdAtMs) n.cursor = created.isDouble() ? QString::number(*n.createdAtMs) : created.toString();
    // Only a JSON boolean counts; a missing or non-boolean value leaves the record unread.
    n.read = o.value(u"read").toBool(false);
    // Without an id, the key joins the cursor, the title and the first 200 characters of content
    // behind "~". Two id-less records with the same time, title and opening text therefore share a
    // key, and received() keeps only the first.
    n.key = !n.id.isEmpty() ? n.id
                            : QStringLiteral("~%1|%2|%3").arg(n.cursor, n.title, n.content.left(200));
    return n;
}

// Month and day have no leading zero, while the time is 24-hour HH:mm, converted into `zone`.
QString formatTime(qint64 ms, const QTimeZone& zone) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, zone);
    return QStringLiteral("%1月%2日 %3").arg(at.date().month()).arg(at.date().day())
        .arg(at.time().toString(QStringLiteral("HH:mm")));
}

// A whitespace-only title counts as missing; a usable title is returned untrimmed.
QString displayTitle(const Notification& n) {
    if (!n.title.trimmed().isEmpty()) return n.title;
    if (n.type == kCredits || n.type == kSystem) return categoryLabel(n.type);
    return QStringLiteral("通知");
}

// Empty text gives an empty list. Rejected links merge into the surrounding text, so no two plain
// segments are ever adjacent.
QList<LinkSegment> linkSegments(const QString& text) {
    // A link ends before white space, a CJK ideograph or Chinese punctuation (and before ")",
    // "】", ">" and "）").
    static const QRegularExpression pattern(
        QStringLiteral("https?://[^\\s\\x{4e00}-\\x{9fff}\\x{ff08}\\x{ff09}\\x{3011}\\x{3010}"
                       "\\x{3001}\\x{3002}\\x{ff0c}\\x{ff1b}\\x{ff1a}\\x{ff01}\\x{ff1f})】>）]+"),
        QRegularExpression::UseUnicodePropertiesOption);
    QList<LinkSegment> out;
    // Empty pieces are dropped. A piece that follows a plain segment extends it instead of
    // starting a new one.
    auto addText = [&out](const QString& piece) {
        if (piece.isEmpty()) return;
        if (!out.isEmpty() && out.last().href.isEmpty())
            out.last().text += piece;
        else
            out.append({piece, {}});
    };
    qsizetype pos = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The plain text between the end of the previous match and the start of this one.
        addText(text.mid(pos, m.capturedStart() - pos));
        const QString link = m.captured();
        // A link that LinkOpener refuses is shown as ordinary text with no href.
        if (LinkOpener::isAllowed(link))
            out.append({link, link});
        else
            addText(link);
        pos = m.capturedEnd();
    }
    // The tail after the last match; with no match at all this is the whole text.
    addText(text.mid(pos));
    return out;
}

QString styledText(const QList<LinkSegment>& segments) {
    // Escapes one run; "\n" becomes a break and every space after the first of a run a
    // non-breaking one, so the layout of the text survives.
    auto escape = [](const QString& text) {
        QString out;
        out.reserve(text.size() + 16);
        QChar previous;
        for (const QChar c : text) {
            switch (c.unicode()) {
            case '<': out += QLatin1String("&lt;"); break;
            case '>': out += QLatin1String("&gt;"); break;
            case '&': out += QLatin1String("&amp;"); break;
            case '"': out += QLatin1String("&quot;"); break;
            // Carriage returns are dropped, so "\r\n" yields a single <br>.
            case '\r': break;
            case '\n': out += QLatin1String("<br>"); break;
            case '\t': out += QLatin1String("&nbsp;&nbsp;&nbsp;&nbsp;"); break;
            case ' ':
                // Example: "a  b" becomes "a &nbsp;b". A space at the start of a run or right
                // after "\n" also becomes &nbsp;.
                out += (previous == QLatin1Char(' ') || previous == QLatin1Char('\n') || previous.isNull())
                           ? QLatin1String("&nbsp;") : QLatin1String(" ");
                break;
            default: out += c;
            }
            previous = c;
        }
        return out;
    };
    QString out;
    // Only linked segments are counted, so the i-th anchor carries href "i". This matches index i
    // of m_detailLinks, which openRow() fills in the same segment order.
    int link = 0;
    for (const LinkSegment& s : segments) {
        if (s.href.isEmpty())
            out += escape(s.text);
        else
            out += QStringLiteral("<a href=\"%1\">%2</a>").arg(link++).arg(escape(s.text));
    }
    return out;
}

}  // namespace notifications

using notifications::Notification;

// ---- NotificationListModel ---------------------------------------------------------------------

int NotificationListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant NotificationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Notification& n = m_rows.at(index.row());
    switch (role) {
    case KeyRole: return n.key;
    case TitleRole: return notifications::displayTitle(n);
    case ContentRole: return n.content;
    // The time text is formatted once per row in append() and read here by the same index.
    case TimeTextRole: return m_times.at(index.row());
    case ReadRole: return n.read;
    case TypeRole: return n.type;
    default: return {};
    }
}

QHash<int, QByteArray> NotificationListModel::roleNames() const {
    return {{KeyRole, "key"},           {TitleRole, "title"}, {ContentRole, "content"},
            {TimeTextRole, "timeText"}, {ReadRole, "read"},   {TypeRole, "type"}};
}

// Clears under a model reset, then re-adds the rows through append() as an insert. The zone is set
// first because append() formats times with m_zone. The countChanged here also covers an empty
// reset, where append() returns early.
void NotificationListModel::reset(QList<Notification> rows, const QTimeZone& zone) {
    beginResetModel();
    m_zone = zone;
    m_rows.clear();
    m_times.clear();
    endResetModel();
    append(rows);
    emit countChanged();
}

void NotificationListModel::append(const QList<Notification>& rows) {
    // An empty list returns before beginInsertRows, which would otherwise get a last row below the
    // first.
    if (rows.isEmpty()) return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
    for (const Notification& n : rows) {
        m_rows.append(n);
        // m_times grows in step with m_rows so their indices stay aligned; a record with no time
        // gets an empty string.
        m_times.append(n.createdAtMs ? notifications::formatTime(*n.createdAtMs, m_zone) : QString());
    }
    endInsertRows();
    emit countChanged();
}

// Every matching row is updated. Rows already read emit nothing, so repeated calls are cheap.
void NotificationListModel::markRead(const QString& key) {
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].key != key || m_rows[i].read) continue;
        m_rows[i].read = true;
        emit dataChanged(index(i), index(i), {ReadRole});
    }
}

const Notification* NotificationListModel::at(int row) const {
    // The pointer points into m_rows and may dangle after the next reset or append, so callers
    // copy what they need first.
    return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr;
}

// ---- NotificationCenter ------------------------------------------------------------------------

NotificationCenter::NotificationCenter(ServiceRequest request, QTimeZone zone, OpenLink openLink,
                                       QObject* parent)
    : QObject(parent),
      m_request(std::move(request)),
      m_zone(std::move(zone)),
      m_openLink(std::move(openLink)),
      m_model(new NotificationListModel(this)) {
    // Without an injected opener, links go to the LinkOpener instance, which is created on first
    // use if none exists.
    if (!m_openLink)
        m_openLink = [](const QString& address) {
            LinkOpener* opener = LinkOpener::instance();
            if (!opener) opener = LinkOpener::create(nullptr, nullptr);
            return opener->open(address);
        };
    // Paired with unregisterInstance() in the destructor.
    registerInstance(this);
}

NotificationCenter::~NotificationCenter() { unregisterInstance(this); }

void NotificationCenter::open() {
    ++m_generation;  // an answer still on its way belongs to the last opening
    // Remembered so that detailChanged fires only when a detail was actually showing. The selected
    // category is kept, and calling open() while already open reloads from scratch.
    const bool wasDetail = m_detail.has_value();
    m_detail.reset();
    m_detailText.clear();
    m_detailLinks.clear();
    m_all.clear();
    m_keys.clear();
    m_hasMore = false;
    m_loadingMore = false;
    m_error.clear();
    // m_all is empty at this point, so this empties the model and refreshes the badges.
    rebuildModel();
    if (wasDetail) emit detailChanged();
    if (!m_open) {
        m_open = true;
        emit openChanged();
    }
    load(true);
}

void NotificationCenter::close() {
    // Closing twice does nothing. The generation bump drops any answer in flight, and the list is
    // forgotten so the next open() starts empty.
    if (!m_open) return;
    ++m_generation;
    m_open = false;
    m_loading = m_loadingMore = false;
    m_detail.reset();
    m_all.clear();
    m_keys.clear();
    rebuildModel();
    emit loadingChanged();
    emit detailChanged();
    emit openChanged();
    emit closed();
}

void NotificationCenter::selectCategory(const QString& key) {
    // The current key and unknown keys are ignored. A change only refilters m_all and sends no
    // request.
    if (key == m_category || !notifications::categoryKeys().contains(key)) return;
    m_category = key;
    rebuildModel();
    emit categoryChanged();
}

void NotificationCenter::loadMore() {
    // Runs only while open, with no load under way, after an answer with hasMore set, and with
    // something loaded to take a cursor from.
    if (!m_open || m_loading || m_loadingMore || !m_hasMore || m_all.isEmpty()) return;
    load(false);
}

void NotificationCenter::load(bool first) {
    QString path = QString::fromLatin1(kListPath);
    if (!first) {
        // The cursor is the last loaded notification's time (the last one that has a time).
        QString cursor;
        // Walks back from the last loaded record and skips those without a cursor. If the last two
        // have no createdAt, the third from last is used.
        for (auto it = m_all.crbegin(); it != m_all.crend() && cursor.isEmpty(); ++it) cursor = it->cursor;
        // No loaded record has a time, so paging is switched off and loadingChanged lets
        // pagingText show the end.
        if (cursor.isEmpty()) {
            m_hasMore = false;
            emit loadingChanged();
            return;
        }
        // Percent-encoding keeps characters such as "+" and ":" of an ISO time intact as a query
        // value.
        path += QStringLiteral("?before=") + QString::fromLatin1(QUrl::toPercentEncoding(cursor));
    }
    (first ? m_loading : m_loadingMore) = true;
    if (first) m_error.clear();
    emit loadingChanged();
    const quint64 generation = m_generation;
    m_request(QStringLiteral("GET"), path, QJsonValue(QJsonValue::Undefined), this,
              [this, first, generation](JsonResult result) {
                  if (generation != m_generation) return;  // closed or reopened meanwhile
                  (first ? m_loading : m_loadingMore) = false;
                  if (!result.ok()) {
                      // A failed first page shows its message; a failed later page changes nothing.
                      if (first) {
                          // An empty service message falls back to a generic failure text.
                          m_error = result.error().message.isEmpty() ? QStringLiteral("加载失败")
                                                                     : result.error().message;
                      }
                      emit loadingChanged();
                      return;
                  }
                  received(first, result.value());
              });
}

void NotificationCenter::received(bool first, const QJsonValue& body) {
    // A body that is not an object, or has no notifications array, yields no records; hasMore then
    // reads false and paging stops.
    const QJsonObject o = body.toObject();
    const QJsonArray list = o.value(u"notifications").toArray();
    QList<Notification> fresh;
    for (const QJsonValue& v : list) {
        std::optional<Notification> n = notifications::fromJson(v);
        // Notifications sharing a time come again on the next page: one copy each.
        if (!n || m_keys.contains(n->key)) continue;
        m_keys.insert(n->key);
        fresh.append(*n);
    }
    // A missing hasMore ends paging.
    m_hasMore = o.value(u"hasMore").toBool(false);
    if (!first && fresh.isEmpty() && m_hasMore) {
        // A page with nothing new would come back the same every time: stop here.
        qWarning() << "[Notifications] a further page brought nothing new; paging stops";
        m_hasMore = false;
    }
    // Only new records are appended, so rows already shown keep their positions. The model
    // receives only those in the selected category.
    m_all.append(fresh);
    QList<Notification> shown;
    for (const Notification& n : fresh)
        if (notifications::inCategory(n, m_category)) shown.append(n);
    m_model->append(shown);
    emit loadingChanged();
    // Badges and hasUnread depend on m_all, which just grew.
    emit countsChanged();
}

// Used whenever m_all is cleared or the category changes. The reset makes any row index taken
// earlier stale.
void NotificationCenter::rebuildModel() {
    QList<Notification> shown;
    for (const Notification& n : m_all)
        if (notifications::inCategory(n, m_category)) shown.append(n);
    m_model->reset(shown, m_zone);
    emit countsChanged();
}

// `row` counts within the filtered model, not within m_all.
void NotificationCenter::openRow(int row) {
    const Notification* n = m_model->at(row);
    if (!n) return;
    // Copied first because n points into the model, which markLocallyRead() changes below.
    m_detail = *n;
    const QList<notifications::LinkSegment> segments = notifications::linkSegments(n->content);
    m_detailText = notifications::styledText(segments);
    m_detailLinks.clear();
    for (const auto& s : segments)
        if (!s.href.isEmpty()) m_detailLinks.append(s.href);
    if (!n->read) {
        // Key and id are copied before the rows behind n change. A record without a service id is
        // marked read only locally.
        const QString key = n->key, id = n->id;
        markLocallyRead(key);
        if (!id.isEmpty()) sendMarkRead(QJsonObject{{QStringLiteral("ids"), QJsonArray{id}}});
    }
    emit detailChanged();
}

void NotificationCenter::backToList() {
    if (!m_detail) return;
    m_detail.reset();
    m_detailText.clear();
    m_detailLinks.clear();
    emit detailChanged();
}

// Only loaded notifications in the selected category are considered; if none of them is unread,
// nothing is sent.
void NotificationCenter::markAllRead() {
    QStringList keys;
    QJsonArray ids;
    for (const Notification& n : std::as_const(m_all)) {
        if (n.read || !notifications::inCategory(n, m_category)) continue;
        keys.append(n.key);
        if (!n.id.isEmpty()) ids.append(n.id);
    }
    if (keys.isEmpty()) return;
    for (const QString& key : std::as_const(keys)) markLocallyRead(key);
    // Under "all" the service is asked to mark everything read, including records not yet paged
    // in. Other categories send only the loaded ids, and send nothing if none of them has an id.
    if (m_category == QLatin1String("all"))
        sendMarkRead(QJsonObject{{QStringLiteral("all"), true}});
    else if (!ids.isEmpty())
        sendMarkRead(QJsonObject{{QStringLiteral("ids"), ids}});
}

// href is the index string written by styledText(). Anything that is not a valid index into the
// current detail's links returns false without opening anything.
bool NotificationCenter::activateLink(const QString& href) {
    bool ok = false;
    const int index = href.toInt(&ok);
    if (!ok || index < 0 || index >= m_detailLinks.size()) return false;
    return m_openLink(m_detailLinks.at(index));
}

// Every copy in m_all and in the model is updated. m_detail, a separate copy, keeps its earlier
// value.
void NotificationCenter::markLocallyRead(const QString& key) {
    for (Notification& n : m_all)
        if (n.key == key) n.read = true;
    m_model->markRead(key);
    emit countsChanged();
}

void NotificationCenter::sendMarkRead(const QJsonObject& body) {
    // Fire and forget: the local state stands until the next opening reloads the list.
    m_request(QStringLiteral("POST"), QString::fromLatin1(kMarkReadPath), body, this, [](JsonResult) {});
}

QString NotificationCenter::badgeText(int count) {
    return unreadBadge(count);
}

QString NotificationCenter::pagingText() const {
    // Empty while a further page loads; otherwise the text tells whether more can be loaded.
    if (m_loadingMore) return {};
    return m_hasMore ? QStringLiteral("上拉加载更多") : QStringLiteral("没有更多了");
}

// Counts loaded records only, so the badges reflect what has been paged in so far.
int NotificationCenter::unreadIn(const QString& category) const {
    int n = 0;
    for (const Notification& item : m_all)
        if (!item.read && notifications::inCategory(item, category)) ++n;
    return n;
}

// One map per key, in categoryKeys() order, holding key, label and badge text.
QVariantList NotificationCenter::categories() const {
    QVariantList out;
    for (const QString& key : notifications::categoryKeys())
        out.append(QVariantMap{{QStringLiteral("key"), key},
                               {QStringLiteral("label"), notifications::categoryLabel(key)},
                               {QStringLiteral("badge"), unreadBadge(unreadIn(key))}});
    return out;
}

bool NotificationCenter::hasUnread() const {
    // Looks across every loaded record, whatever the selected category.
    return std::any_of(m_all.begin(), m_all.end(), [](const Notification& n) { return !n.read; });
}

QString NotificationCenter::detailTitle() const {
    return m_detail ? notifications::displayTitle(*m_detail) : QString();
}

QString NotificationCenter::detailTime() const {
    // Empty when no detail is open or the detail has no parsed time.
    return m_detail && m_detail->createdAtMs ? notifications::formatTime(*m_detail->createdAtMs, m_zone)
                                             : QString();
}

bool NotificationCenter::detailEmpty() const {
    // False with no detail open; true only when the detail's content is empty or whitespace.
    return m_detail && m_detail->content.trimmed().isEmpty();
}

}  // namespace lumova
