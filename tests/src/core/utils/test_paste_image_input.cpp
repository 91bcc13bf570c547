#include "src/widgets/paste_image_input.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

using namespace tl;

namespace {

QByteArray pngBytes()
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write");
    file.write(bytes);
    return file.fileName();
}

// One clipboard content of a case, built fresh for each run.
struct Clip {
    QString html;
    QString text;
    QStringList files;
    bool bitmap = false;
    QByteArray rawPng;

    QMimeData* toMime() const
    {
        auto* mime = new QMimeData;
        if (!html.isNull())
            mime->setHtml(html);
        if (!text.isNull())
            mime->setText(text);
        if (!files.isEmpty()) {
            QList<QUrl> urls;
            for (const QString& f : files)
                urls << QUrl::fromLocalFile(f);
            mime->setUrls(urls);
        }
        if (bitmap) {
            QImage image(3, 2, QImage::Format_RGB32);
            image.fill(Qt::blue);
            mime->setImageData(image);
        }
        if (!rawPng.isNull())
            mime->setData("image/png", rawPng);
        return mime;
    }
};

// The field's text with "|" at the caret, or "[…]" around a selection.
template <typename Edit> QString shown(Edit* edit)
{
    const QTextCursor c = edit->textCursor();
    QString t = edit->toPlainText();
    if (c.hasSelection())
        return t.insert(c.selectionEnd(), u']').insert(c.selectionStart(), u'[');
    return t.insert(c.position(), u'|');
}

QString shown(QLineEdit* line)
{
    QString t = line->text();
    if (line->hasSelectedText())
        return t.insert(line->selectionEnd(), u']').insert(line->selectionStart(), u'[');
    return t.insert(line->cursorPosition(), u'|');
}

QString shownField(QWidget* field)
{
    if (auto* l = qobject_cast<QLineEdit*>(field))
        return shown(l);
    if (auto* e = qobject_cast<QPlainTextEdit*>(field))
        return shown(e);
    return shown(qobject_cast<QTextEdit*>(field));
}

// Puts "before|after" or "be[fo]re" into the field.
void prepare(QWidget* field, const QString& marked)
{
    QString text = marked;
    int start = int(text.indexOf(u'['));
    int end;
    if (start >= 0) {
        text.remove(start, 1);
        end = int(text.indexOf(u']'));
        text.remove(end, 1);
    } else {
        start = end = int(text.indexOf(u'|'));
        text.remove(start, 1);
    }
    if (auto* l = qobject_cast<QLineEdit*>(field)) {
        l->setText(text);
        l->setSelection(start, end - start);
        if (start == end)
            l->setCursorPosition(start);
        return;
    }
    auto apply = [&](auto* edit) {
        edit->setPlainText(text);
        QTextCursor c = edit->textCursor();
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        edit->setTextCursor(c);
    };
    if (auto* e = qobject_cast<QPlainTextEdit*>(field))
        apply(e);
    else
        apply(qobject_cast<QTextEdit*>(field));
}

QWidget* makeField(const QString& kind)
{
    if (kind == "line")
        return new QLineEdit;
    if (kind == "plain")
        return new QPlainTextEdit;
    auto* edit = new QTextEdit;
    edit->setAcceptRichText(false);
    return edit;
}

} // namespace

class TestPasteImageInput : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString photoPath_;
    QString heicPath_;
    QString pdfPath_;

private slots:
    void initTestCase()
    {
        photoPath_ = writeFile(dir_, "anh.png", pngBytes());
        heicPath_ = writeFile(dir_, "chup.HEIC", "heic-data");
        pdfPath_ = writeFile(dir_, "hop-dong.pdf", "%PDF-1.7");
    }

    void pasteFromTheClipboard_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("withFiles");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("clip");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("images"); // extensions handed to onImages
        QTest::addColumn<int>("fileCount"); // paths handed to onFiles, -1: not called

        for (const QString kind : {"line", "plain", "rich"}) {
            const QByteArray k = kind.toUtf8();
            QTest::newRow(k + ": plain text") << kind << false << "ab|cd" << 0 << "abXY|cd" << QStringList {} << -1;
            QTest::newRow(k + ": plain text over a selection")
                << kind << false << "a[bc]d" << 0 << "aXY|d" << QStringList {} << -1;
            QTest::newRow(k + ": web page rich text")
                << kind << false << "một [cũ] hai" << 1 << "một Xin **chào**| hai" << QStringList {} << -1;
            QTest::newRow(k + ": copied files with a file action")
                << kind << true << "giữ|" << 2 << "giữ|" << QStringList {} << 3;
            QTest::newRow(k + ": copied files without one")
                << kind << false << "giữ|" << 2 << "giữ|" << QStringList {"png", "heic"} << -1;
            QTest::newRow(k + ": copied files that are not images")
                << kind << false << "giữ|" << 3 << "giữ|" << QStringList {} << -1;
            QTest::newRow(k + ": bitmap") << kind << false << "x|" << 4 << "x|" << QStringList {"png"} << -1;
            QTest::newRow(k + ": bitmap with an image tag")
                << kind << false << "x|" << 5 << "x|" << QStringList {"png"} << -1;
            QTest::newRow(k + ": seven bytes of png are text")
                << kind << false << "|" << 6 << "chữ|" << QStringList {} << -1;
            QTest::newRow(k + ": rich text with no text falls back to plain")
                << kind << false << "a|" << 7 << "aảnh|" << QStringList {} << -1;
        }
    }
    void pasteFromTheClipboard()
    {
        QFETCH(QString, kind);
        QFETCH(bool, withFiles);
        QFETCH(QString, before);
        QFETCH(int, clip);
        QFETCH(QString, after);
        QFETCH(QStringList, images);
        QFETCH(int, fileCount);

        const QList<Clip> clips {
            {.text = "XY"},
            {.html = "<html><body><!--StartFragment--><p>Xin <b>chào</b></p><!--EndFragment--></body></html>",
                .text = "Xin chào"},
            {.text = "anh.png\nchup.HEIC\nhop-dong.pdf", .files = {photoPath_, heicPath_, pdfPath_}},
            {.text = "hop-dong.pdf", .files = {pdfPath_}},
            {.bitmap = true},
            {.html = "<img src=\"https://x.vn/a.png\">", .bitmap = true},
            {.text = "chữ", .rawPng = QByteArray("\x89PNG\r\n\x1a", 7)},
            {.html = "<img src=\"https://x.vn/a.png\">", .text = "ảnh"},
        };

        QStringList pastedExtensions;
        int filesGiven = -1;
        QWidget* field = makeField(kind);
        PasteImageInput input(
            field,
            [&](const QList<PastedImage>& list) {
                for (const auto& image : list) {
                    QVERIFY(!image.bytes.isEmpty());
                    pastedExtensions << image.extension;
                }
            },
            withFiles ? PasteFilesHandler([&](const QStringList& paths) { filesGiven = int(paths.size()); })
                      : PasteFilesHandler());
        input.resize(400, 120);
        input.show();
        QVERIFY(QTest::qWaitForWindowExposed(&input));
        field->setFocus();
        prepare(field, before);

        QGuiApplication::clipboard()->setMimeData(clips[clip].toMime());
        QSignalSpy finished(&input, &PasteImageInput::pasteFinished);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(finished.size() == 1 || finished.wait(5000));

        QCOMPARE(shownField(field), after);
        QCOMPARE(pastedExtensions, images);
        QCOMPARE(filesGiven, fileCount);
    }

    // A styled field, a composer: the text input sits inside the wrapped component, or is put
    // there later; its keyboard pastes go through the paste action all the same.
    void pasteInsideAComponent_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("bitmap");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("images");
        for (const QString shape : {"line in a box", "editor two levels down", "editor added later"}) {
            const QByteArray s = shape.toUtf8();
            QTest::newRow(s + ": plain text") << shape << false << "ab XY|" << QStringList {};
            QTest::newRow(s + ": bitmap") << shape << true << "ab |" << QStringList {"png"};
        }
    }
    void pasteInsideAComponent()
    {
        QFETCH(QString, shape);
        QFETCH(bool, bitmap);
        QFETCH(QString, after);
        QFETCH(QStringList, images);

        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(new QLabel("Mô tả"));
        QWidget* field = nullptr;
        if (shape == "line in a box") {
            field = new QLineEdit;
            layout->addWidget(field);
        } else if (shape == "editor two levels down") {
            auto* inner = new QWidget;
            auto* innerLayout = new QHBoxLayout(inner);
            field = new QPlainTextEdit;
            innerLayout->addWidget(field);
            layout->addWidget(inner);
        }
        QStringList pasted;
        PasteImageInput input(box, [&](const QList<PastedImage>& list) {
            for (const auto& image : list)
                pasted << image.extension;
        });
        if (shape == "editor added later") {
            field = new QTextEdit;
            layout->addWidget(field);
        }
        input.resize(400, 200);
        input.show();
        QVERIFY(QTest::qWaitForWindowExposed(&input));
        field->setFocus();
        prepare(field, "ab |");

        QGuiApplication::clipboard()->setMimeData(Clip {.text = "XY", .bitmap = bitmap}.toMime());
        QSignalSpy finished(&input, &PasteImageInput::pasteFinished);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(finished.size() == 1 || finished.wait(5000));
        QCOMPARE(shownField(field), after);
        QCOMPARE(pasted, images);
    }

    void nearestWrapperTakesThePaste()
    {
        auto* field = new QLineEdit;
        QStringList heard;
        auto* inner = new PasteImageInput(field, [&](const QList<PastedImage>&) { heard << "inner"; });
        auto* box = new QWidget;
        (new QVBoxLayout(box))->addWidget(inner);
        PasteImageInput outer(box, [&](const QList<PastedImage>&) { heard << "outer"; });
        outer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&outer));
        field->setFocus();
        QGuiApplication::clipboard()->setMimeData(Clip {.bitmap = true}.toMime());
        QSignalSpy finished(inner, &PasteImageInput::pasteFinished);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(finished.size() == 1 || finished.wait(5000));
        QCOMPARE(heard, QStringList {"inner"});
    }

    void largeRichTextIsConvertedOffTheUiThread()
    {
        QString html = "<!--StartFragment-->";
        while (html.size() < 300'000)
            html += "<p style='font-weight:bold'>đoạn</p>";
        html += "<!--EndFragment-->";
        auto* field = new QPlainTextEdit;
        PasteImageInput input(field, [](const QList<PastedImage>&) {});
        input.show();
        field->setFocus();
        auto* mime = new QMimeData;
        mime->setHtml(html);
        QGuiApplication::clipboard()->setMimeData(mime);
        QSignalSpy finished(&input, &PasteImageInput::pasteFinished);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(finished.size() == 1 || finished.wait(10000));
        QVERIFY(field->toPlainText().startsWith("**đoạn**\n**đoạn**"));
    }

    void readOnlyFieldsAreLeftAlone()
    {
        auto* field = new QLineEdit("chỉ đọc");
        field->setReadOnly(true);
        bool called = false;
        PasteImageInput input(field, [&](const QList<PastedImage>&) { called = true; });
        input.show();
        field->setFocus();
        auto* mime = new QMimeData;
        mime->setImageData(QImage(2, 2, QImage::Format_RGB32));
        QGuiApplication::clipboard()->setMimeData(mime);
        QSignalSpy finished(&input, &PasteImageInput::pasteFinished);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QTest::qWait(50);
        QCOMPARE(finished.size(), 0);
        QVERIFY(!called);
        QCOMPARE(field->text(), QString("chỉ đọc"));
    }

    void contentInsertion_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("extension"); // empty: ignored
        QTest::newRow("png") << "image/png" << pngBytes() << "png";
        QTest::newRow("gif sent as jpeg type") << "image/jpeg" << QByteArray("GIF89a..") << "gif";
        QTest::newRow("empty") << "image/png" << QByteArray() << "";
        QTest::newRow("unrecognised") << "image/bmp" << QByteArray("xyz") << "";
    }
    void contentInsertion()
    {
        QFETCH(QString, mime);
        QFETCH(QByteArray, data);
        QFETCH(QString, extension);
        QList<PastedImage> received;
        const ContentInsertionConfig config
            = imageContentInsertionConfig([&](const QList<PastedImage>& images) { received = images; });
        QCOMPARE(
            config.allowedMimeTypes, (QStringList {"image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp"}));
        QMimeData inserted;
        inserted.setData(mime, data);
        QVERIFY(config.insert(&inserted));
        if (extension.isEmpty()) {
            QVERIFY(received.isEmpty());
        } else {
            QCOMPARE(received.size(), 1);
            QCOMPARE(received[0].extension, extension);
            QCOMPARE(received[0].bytes, data);
        }
        QMimeData other;
        other.setData("image/tiff", "II*\0");
        QVERIFY(!config.insert(&other));
    }

    void desktopContextMenu_data()
    {
        QTest::addColumn<QString>("state"); // marked text as in prepare()
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("password");
        QTest::addColumn<bool>("clipboardText");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("empty field") << "|" << false << false << true << QStringList {"Dán"};
        QTest::newRow("part selected") << "a[b]c" << false << false << true
                                       << QStringList {"Cắt", "Sao chép", "Dán", "Chọn tất cả"};
        QTest::newRow("all selected") << "[abc]" << false << false << false << QStringList {"Cắt", "Sao chép"};
        QTest::newRow("read-only") << "a[b]c" << true << false << true << QStringList {"Sao chép", "Chọn tất cả"};
        QTest::newRow("password") << "a[b]c" << false << true << true << QStringList {"Dán", "Chọn tất cả"};
    }
    void desktopContextMenu()
    {
        QFETCH(QString, state);
        QFETCH(bool, readOnly);
        QFETCH(bool, password);
        QFETCH(bool, clipboardText);
        QFETCH(QStringList, items);
        QLineEdit field;
        prepare(&field, state);
        field.setReadOnly(readOnly);
        if (password)
            field.setEchoMode(QLineEdit::Password);
        auto* mime = new QMimeData;
        if (clipboardText)
            mime->setText("dán");
        QGuiApplication::clipboard()->setMimeData(mime);

        QVERIFY(!platformHasSystemTextMenu());
        std::unique_ptr<QMenu> menu(buildPasteContextMenu(&field, [] {}));
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        QCOMPARE(texts, items);
    }

    void desktopMenuActsOnTheField()
    {
        QLineEdit field;
        prepare(&field, "a[b]c");
        std::unique_ptr<QMenu> menu(buildPasteContextMenu(&field, [] {}));
        menu->actions().at(0)->trigger(); // "Cắt"
        QCOMPARE(shown(&field), QString("a|c"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("b"));
    }

    void rightClickShowsTheMenu()
    {
        QLineEdit field("abc");
        installPasteContextMenu(&field, [] {});
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        auto* mime = new QMimeData;
        mime->setText("x");
        QGuiApplication::clipboard()->setMimeData(mime);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), field.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&field, &event);
        QMenu* shown = nullptr;
        QTRY_VERIFY((shown = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
        QStringList texts;
        for (QAction* action : shown->actions())
            texts << action->text();
        QCOMPARE(texts, (QStringList {"Dán", "Chọn tất cả"}));
        shown->close();
    }

    void systemMenuPutsPasteImageFirst()
    {
        QLineEdit field("abc");
        int pasted = 0;
        std::unique_ptr<QMenu> menu(buildPasteContextMenu(
            &field, [&] { ++pasted; }, true));
        QVERIFY(menu->actions().size() > 1);
        QCOMPARE(menu->actions().first()->text(), QString("Dán ảnh"));
        menu->actions().first()->trigger();
        QCOMPARE(pasted, 1);
    }
};

QTEST_MAIN(TestPasteImageInput)
#include "test_paste_image_input.moc"
