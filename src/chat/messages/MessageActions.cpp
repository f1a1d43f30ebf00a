/*
 * Carries out what the message views ask for: copying, deleting, downloading, sharing, previewing
 * and playing message content, and building the maps that attachment and file rows bind to. Every
 * outside effect goes through the injected Services in m_s (store, clipboard functions, toasts,
 * confirm dialog, fetcher, savers, openers), and each is checked before use. Content is located by
 * one rule throughout: a url field, or a data field that isRemote accepts, is fetched through
 * fetchContent after resolve() joins "/..." paths to the base URL. Any other data is treated as
 * inline Base64.
 */
#include "MessageActions.h"

#include "AttachmentSources.h"
#include "MessageFormat.h"
#include "MessageMenus.h"
#include "core/Clock.h"
#include "core/ConfirmDialog.h"
#include "core/PrivateTempDir.h"
#include "core/Toasts.h"

#include <QDebug>
#include <QCoreApplication>
#include <QThreadPool>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>

namespace lumova {

namespace {
namespace as = attachmentsources;
namespace mm = messagemenus;

// A missing key gives an empty string, which callers treat as "not set".
QString str(const QVariantMap& m, const char* key) {
    return m.value(QLatin1String(key)).toString();
}
// A private temporary copy of media bytes for the player (which plays addresses); "" on failure.
QString writeMediaCopy(const QByteArray& bytes, const QString& name) {
    // The name is sanitised and a free file name is chosen in the private directory. NewOnly
    // refuses to overwrite, and a short write also returns "", so callers only get a path to a
    // fully written copy.
    const QString dir = privateTempDir(QStringLiteral("lmv-media"));
    const QFileInfo info(as::safeName(name));
    const QString path = dir.isEmpty() ? QString() : nextFreeFileName(dir, info.completeBaseName(), info.suffix());
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}
bool isRemote(const QString& value) {
    // A leading "http" covers http and https URLs, and "/api/" covers service-relative paths.
    // Callers treat everything else as inline data.
    return value.startsWith(QLatin1String("http")) || value.startsWith(QLatin1String("/api/"));
}
}  // namespace

MessageActions::MessageActions(Services services, QObject* parent)
    : QObject(parent), m_s(std::move(services)) {
    registerInstance(this);
}

MessageActions::~MessageActions() {
    unregisterInstance(this);
}

QUrl MessageActions::resolve(const QString& value) const {
    if (value.startsWith(u'/')) {
        QString base = m_s.baseUrl;
        while (base.endsWith(u'/')) base.chop(1);
        return QUrl(base + value);
    }
    return QUrl(value);
}

void MessageActions::fetchContent(const QUrl& url, QObject* context,
                                  std::function<void(Result<FetchedContent>)> done) {
    // Without a fetcher the callback still runs, synchronously, with a network error, so a caller
    // is always answered.
    if (!m_s.fetch) return done(ApiError{0, QStringLiteral("无法下载"), ApiError::Kind::Network});
    m_s.fetch(url, context, std::move(done));
}

void MessageActions::toastError(const QString& text) const {
    if (m_s.toasts) m_s.toasts->error(text);
}

QString MessageActions::nowImageName(const QString& mimeType) const {
    // Without a clock the timestamp is 0, and a name is still built.
    return mm::imageFileName(m_s.clock ? m_s.clock->nowMs() : 0, mimeType);
}

// ---- the context menu

void MessageActions::copyMessage(const QString& messageId, const QString& selection) {
    const ChatMessage* m = m_s.store ? m_s.store->message(messageId) : nullptr;
    // mm::copyText combines the selection with the stored message. An unknown id passes empty
    // content and arrays, and an empty result copies nothing.
    const QString text = mm::copyText(selection, m ? m->content : QString(), m ? m->attachments : QJsonArray(),
                                      m ? m->files : QJsonArray());
    if (!text.isEmpty() && m_s.copyText) m_s.copyText(text);
}

void MessageActions::deleteMessage(const QString& messageId) {
    if (!m_s.store || !m_s.confirm) return;
    const ChatMessage* m = m_s.store->message(messageId);
    // Unknown or streaming messages get no dialog at all.
    if (!m || !mm::canDelete(m->isStreaming)) return;
    ConfirmDialog::Request request;
    request.title = QStringLiteral("删除消息");
    request.message = QStringLiteral("确定删除这条消息吗？此操作不可恢复。");
    request.danger = true;
    // The answer keeps the id and a QPointer rather than the message, so a store destroyed while
    // the dialog is open is skipped.
    request.answer = [store = QPointer<ConversationStore>(m_s.store), messageId](bool yes) {
        if (yes && store) store->deleteMessage(messageId);
    };
    m_s.confirm->ask(std::move(request));
}

void MessageActions::content(const QVariantMap& item, std::function<void(Result<FetchedContent>)> done) {
    const QString data = str(item, "data");
    const QString url = str(item, "url");
    // url wins over data. data is fetched only when isRemote accepts it.
    const QString remote = !url.isEmpty() ? url : isRemote(data) ? data : QString();
    if (!remote.isEmpty()) {
        fetchContent(resolve(remote), this, std::move(done));
        return;
    }
    // Inline data is decoded from mm::base64Payload's result. A decode that yields no bytes
    // reports a parse error rather than delivering empty content. The MIME type comes from the
    // item and may be empty.
    const QByteArray bytes = QByteArray::fromBase64(mm::base64Payload(data).toLatin1());
    if (bytes.isEmpty()) return done(ApiError{0, QStringLiteral("没有可用的内容"), ApiError::Kind::Parse});
    done(FetchedContent{bytes, str(item, "mime")});
}

void MessageActions::copyImage(const QString& source) {
    QVariantMap item{{QStringLiteral("data"), source}};
    // The source goes in as data, so a URL is fetched and Base64 is decoded. If decoding fails or
    // the clipboard refuses the image, the source string itself is copied.
    content(item, [this, source](Result<FetchedContent> r) {
        QImage image;
        if (r.ok()) image.loadFromData(r.value().bytes);
        if (!image.isNull() && m_s.copyImage && m_s.copyImage(image)) return;
        // The image could not go onto the clipboard: its text does.
        if (m_s.copyText) m_s.copyText(source);
    });
}

void MessageActions::download(const QVariantMap& item) {
    // Without a name, one is built from the current time and the MIME type.
    const QString name = str(item, "name").isEmpty() ? nowImageName(str(item, "mime")) : str(item, "name");
    const QString data = str(item, "data");
    // Inline content goes to saveBase64 as text, without decoding here. Only url or remote data is
    // fetched, and the response's MIME type fills in when the item has none.
    if (str(item, "url").isEmpty() && !isRemote(data)) {
        if (data.isEmpty()) return toastError(QStringLiteral("下载失败：没有可下载的内容"));
        if (m_s.saveBase64) m_s.saveBase64(mm::base64Payload(data), name, str(item, "mime"));
        return;
    }
    content(item, [this, name, mime = str(item, "mime")](Result<FetchedContent> r) {
        if (!r.ok()) return toastError(QStringLiteral("下载失败：%1").arg(r.error().message));
        if (m_s.saveBytes)
            m_s.saveBytes(r.value().bytes, name, mime.isEmpty() ? r.value().mimeType : mime);
    });
}

void MessageActions::share(const QVariantMap& item) {
    const QString data = str(item, "data");
    const QString url = !str(item, "url").isEmpty() ? str(item, "url") : isRemote(data) ? data : QString();
    // Remote data becomes the url and yields no Base64. For example, data "/api/f/1" gives url
    // "/api/f/1" and an empty base64.
    const QString base64 = isRemote(data) ? QString() : mm::base64Payload(data);
    if (base64.isEmpty() && url.isEmpty()) return toastError(QStringLiteral("没有可分享的内容"));
    QString title = str(item, "title");
    if (title.isEmpty()) title = QStringLiteral("分享内容");
    // Relative addresses are made absolute by resolve(). An empty url stays empty, since an empty
    // QUrl prints as "".
    const QString webUrl = url.startsWith(QLatin1String("http")) ? url : resolve(url).toString();
    if (m_s.share) m_s.share(base64, str(item, "name"), str(item, "mime"), webUrl, title);
}

void MessageActions::preview(const QVariantMap& item) {
    const QString name = str(item, "name").isEmpty() ? nowImageName(str(item, "mime")) : str(item, "name");
    const QString mime = str(item, "mime");
    const QString data = str(item, "data");
    const QString url = !str(item, "url").isEmpty() ? str(item, "url") : isRemote(data) ? data : QString();
    const QString source = url.isEmpty() ? QString() : resolve(url).toString();
    // Audio and video go to the player, which needs an address rather than bytes or props.
    if (mime.startsWith(QLatin1String("audio/")) || mime.startsWith(QLatin1String("video/"))) {
        // The player cannot send the session's token: remote media plays from a private copy.
        if (!source.isEmpty() && !QUrl(source).isLocalFile()) return playMedia(item);
        QString src = source;
        if (src.isEmpty() && !data.isEmpty()) {
            // The player plays addresses: inline media becomes a private temporary file.
            const QString path = writeMediaCopy(QByteArray::fromBase64(mm::base64Payload(data).toLatin1()), name);
            if (path.isEmpty()) return toastError(QStringLiteral("打开失败：%1").arg(name));
            src = QUrl::fromLocalFile(path).toString();
        }
        if (src.isEmpty()) return toastError(QStringLiteral("打开失败：%1").arg(name));
        if (m_s.openMedia)
            m_s.openMedia({{QStringLiteral("filename"), name}, {QStringLiteral("mimeType"), mime}, {QStringLiteral("src"), src}});
        return;
    }
    // Other previews get either the resolved source URL or the inline data, never both, plus
    // fallback URLs resolved the same way.
    QVariantMap props{{QStringLiteral("filename"), name}, {QStringLiteral("mimeType"), mime}};
    if (!source.isEmpty()) props.insert(QStringLiteral("sourceUrl"), source);
    else if (!data.isEmpty()) props.insert(QStringLiteral("data"), data);
    QStringList fallbacks;
    for (const QVariant& f : item.value(QStringLiteral("fallbackUrls")).toList()) {
        const QString u = f.toString();
        if (!u.isEmpty()) fallbacks << resolve(u).toString();
    }
    if (!fallbacks.isEmpty()) props.insert(QStringLiteral("fallbackUrls"), fallbacks);
    const QString localFile = str(item, "localFile");
    if (!localFile.isEmpty()) props.insert(QStringLiteral("localFile"), localFile);
    qint64 size = item.value(QStringLiteral("fileSize"), -1).toLongLong();
    if (size <= 0 && !localFile.isEmpty()) size = QFileInfo(localFile).size();
    // Size comes from fileSize, then the local file, then an estimate from the Base64 length times
    // 3/4: 4000 characters give 3000 bytes. It is left out when no value is positive.
    if (size <= 0 && source.isEmpty() && !data.isEmpty()) size = qint64(mm::base64Payload(data).size()) * 3 / 4;
    if (size > 0) props.insert(QStringLiteral("fileSize"), double(size));
    // Images also carry the message's image list, so the preview can step through them from the
    // clicked one.
    if (mime.startsWith(QLatin1String("image/"))) {
        const QVariantMap group = collectMessageImages(item.value(QStringLiteral("images")).toList(),
                                                       str(item, "imageSource"));
        if (!group.isEmpty()) props.insert(QStringLiteral("imageGroup"), group);
    }
    if (m_s.openPreview) m_s.openPreview(props);
}

QVariantMap MessageActions::collectMessageImages(const QVariantList& images, const QString& clicked) {
    // Builds {items, index} for the viewer. Entries without src are skipped, and unnamed ones are
    // numbered from 1 by their position among the kept entries. The first entry whose src equals
    // clicked sets index. An empty clicked value or no match returns an empty map, so no group is
    // attached.
    if (clicked.isEmpty()) return {};
    QVariantList items;
    int index = -1;
    for (const QVariant& image : images) {
        const QVariantMap m = image.toMap();
        const QString src = m.value(QStringLiteral("src")).toString();
        if (src.isEmpty()) continue;
        QString name = m.value(QStringLiteral("name")).toString();
        if (name.isEmpty()) name = QStringLiteral("图片 %1").arg(items.size() + 1);
        if (index < 0 && src == clicked) index = int(items.size());
        items.append(QVariantMap{{QStringLiteral("src"), src}, {QStringLiteral("name"), name}});
    }
    if (index < 0) return {};
    return {{QStringLiteral("items"), items}, {QStringLiteral("index"), index}};
}

void MessageActions::playMedia(const QVariantMap& item) {
    // Without a player nothing happens, and no error is shown.
    if (!m_s.openMedia) return;
    const QString name = str(item, "name").isEmpty() ? QStringLiteral("media") : str(item, "name");
    const QString mime = str(item, "mime");
    auto open = [this, name](const QString& type, const QUrl& src) {
        m_s.openMedia({{QStringLiteral("filename"), name}, {QStringLiteral("mimeType"), type},
                       {QStringLiteral("src"), src.toString()}});
    };
    // A url or data field already holding a file: URL plays directly with the item's own MIME
    // type, without a fetch.
    for (const char* key : {"url", "data"}) {
        const QUrl local(str(item, key));
        if (local.isLocalFile()) return open(mime, local);
    }
    // self guards the fetch callback and the queued completion, so a destroyed object skips both
    // the toast and the open. open captures this but only runs after self has been checked.
    QPointer<MessageActions> self(this);
    content(item, [self, name, mime, open](Result<FetchedContent> r) {
        if (!self) return;
        if (!r.ok()) return self->toastError(QStringLiteral("打开失败：%1").arg(r.error().message));
        const QString type = mime.isEmpty() ? r.value().mimeType : mime;
        // The copy is written off the GUI thread: a video may be large.
        QThreadPool::globalInstance()->start([self, name, type, open, bytes = r.value().bytes] {
            const QString path = writeMediaCopy(bytes, name);
            // The result is posted back to qApp with a queued call, so toasts and the player are
            // used on the GUI thread.
            QMetaObject::invokeMethod(qApp, [self, name, type, open, path] {
                if (!self) return;
                if (path.isEmpty()) return self->toastError(QStringLiteral("打开失败：%1").arg(name));
                open(type, QUrl::fromLocalFile(path));
            }, Qt::QueuedConnection);
        });
    });
}

// ---- sources for the views

QString MessageActions::imageSource(const QString& value, const QString& mimeType) const {
    // Turns a stored value into something an Image can load. Data URLs pass through. Remote values
    // go to the image provider with the whole resolved URL percent-encoded as one segment.
    if (value.isEmpty()) return {};
    if (value.startsWith(QLatin1String("data:"))) return value;
    if (isRemote(value)) {
        return QStringLiteral("image://%1/").arg(QLatin1String(kImageProvider)) +
               QString::fromLatin1(QUrl::toPercentEncoding(resolve(value).toString()));
    }
    // Bare Base64 becomes a data URL whose type is mimeType when it is an image type, else
    // mm::imageMimeOfData's guess, else image/png.
    QString mime = mimeType.startsWith(QLatin1String("image/")) ? mimeType : mm::imageMimeOfData(value);
    if (mime.isEmpty()) mime = QStringLiteral("image/png");
    return QStringLiteral("data:%1;base64,%2").arg(mime, value);
}

QVariantMap MessageActions::menuItem(const QString& name, const QString& mimeType, const QString& data,
                                     const QString& url) const {
    // These four keys are the ones str() reads back in download, share, preview and playMedia.
    return {{QStringLiteral("name"), name}, {QStringLiteral("mime"), mimeType},
            {QStringLiteral("data"), data}, {QStringLiteral("url"), url}};
}

// Builds the map an attachment row binds to. source and inline start from primarySource and may be
// replaced by a cached local file, and imageSource, data and url are all derived from the final
// source.
QVariantMap MessageActions::attachmentView(const QVariantMap& attachment, const QString& conversationId) const {
    const QString name = str(attachment, "name");
    const QString mime = as::mimeTypeOf(name, str(attachment, "mimeType"));
    const QString kind = as::kindOf(str(attachment, "type"), mime);
    const as::Source source = as::primarySource(attachment, m_s.baseUrl, conversationId);
    QVariantMap view{{QStringLiteral("kind"), kind},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("mimeType"), mime},
                     {QStringLiteral("source"), source.value},
                     {QStringLiteral("inline"), source.inlineData},
                     {QStringLiteral("fallbackUrls"), as::fallbackUrls(m_s.baseUrl, conversationId, name)},
                     {QStringLiteral("size"), attachment.value(QStringLiteral("size"), -1)}};
    // A large local file the user attached is read from disk rather than fetched again.
    if (m_s.store) {
        // A cached copy is always recorded as localFile. For images and media it also becomes the
        // shown source, after being passed to exposeLocalFile, while plain files keep their
        // original source.
        if (const auto local = m_s.store->localFileCache().get(conversationId, name)) {
            view.insert(QStringLiteral("localFile"), local->path);
            if (kind != QLatin1String("file")) {
                if (m_s.exposeLocalFile) m_s.exposeLocalFile(local->path);
                view.insert(QStringLiteral("source"), QUrl::fromLocalFile(local->path).toString());
                view.insert(QStringLiteral("inline"), false);
            }
        }
    }
    const QString shown = view.value(QStringLiteral("source")).toString();
    // A file: source is used as it stands. Others go through imageSource, which leaves data URLs
    // alone, turns Base64 into a data URL and routes remote ones through the image provider.
    view.insert(QStringLiteral("imageSource"),
                kind == QLatin1String("image")
                    ? (shown.startsWith(QLatin1String("file:")) ? shown : imageSource(shown, mime))
                    : QString());
    // For the menu: remote content travels as a URL, inline as data.
    const bool inlineData = view.value(QStringLiteral("inline")).toBool();
    // Inline content puts the shown Base64 in data and leaves url empty, so download saves it
    // without a fetch.
    view.insert(QStringLiteral("data"), inlineData ? shown : QString());
    view.insert(QStringLiteral("url"), inlineData ? QString() : shown);
    return view;
}

// Unlike attachments, files split media into audio and video kinds. A file counts as remote when
// data is empty or itself remote, and ref prefers data so imageSource sees the same value as the
// row.
QVariantMap MessageActions::fileView(const QVariantMap& file) const {
    const QString name = str(file, "filename");
    const QString data = str(file, "data");
    const QString url = str(file, "url");
    const QString mime = as::mimeTypeOf(name, str(file, "mimeType"));
    const bool remote = data.isEmpty() || isRemote(data);
    const QString ref = !data.isEmpty() ? data : url;
    // A negative size leaves sizeText empty.
    const qint64 size = messageformat::fileSize(file);
    QString kind = as::kindOf(QString(), mime);
    if (kind == QLatin1String("media") && mime.startsWith(QLatin1String("audio/"))) kind = QStringLiteral("audio");
    else if (kind == QLatin1String("media")) kind = QStringLiteral("video");
    return {{QStringLiteral("kind"), kind},
            {QStringLiteral("name"), name},
            {QStringLiteral("mimeType"), mime},
            {QStringLiteral("data"), remote ? QString() : data},
            {QStringLiteral("url"), remote ? (url.isEmpty() ? data : url) : QString()},
            {QStringLiteral("remote"), remote},
            {QStringLiteral("imageSource"), kind == QLatin1String("image") ? imageSource(ref, mime) : QString()},
            {QStringLiteral("poster"), str(file, "poster").isEmpty()
                                           ? QString() : imageSource(str(file, "poster"), QString())},
            {QStringLiteral("size"), size},
            {QStringLiteral("sizeText"), size >= 0 ? messageformat::sizeText(size) : QString()},
            {QStringLiteral("timestamp"), file.value(QStringLiteral("timestamp"))},
            {QStringLiteral("archive"), mm::isArchive(name)}};
}

}  // namespace lumova
