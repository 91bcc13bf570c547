/*
 * Checks the theme layer: the fixed light and dark AppTheme values (scheme roles, text slots,
 * component settings, scrollbar states), the AppTokens search colours, the fonts and icons
 * available after initTestCase, and how ThemeHost attaches a theme to a window. The early slots
 * read values straight off AppTheme::light(), dark() or build() with no widgets involved. The
 * later slots install a ThemeHost on a stack widget and then resolve, paint or grab real widgets,
 * so they exercise the palette and style that the host applies rather than the raw numbers.
 */
#include <QApplication>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/theme/app_tokens.h"
#include "src/core/theme/theme_host.h"

using namespace tl;

class TestAppTheme : public QObject {
    Q_OBJECT
private slots:
    // Called once before the first test slot; the font-family and icon checks below assume
    // whatever it loads is already present.
    void initTestCase() { ensureAppResources(); }

    // Per-brightness rows for the scheme roles whose values are pinned; primary and onPrimary sit
    // outside the table because they expect the same value in both rows.
    void replacedRolesKeepTheirValues_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QRgb>("surface");
        QTest::addColumn<QRgb>("onSurface");
        QTest::addColumn<QRgb>("low");
        QTest::addColumn<QRgb>("lowest");
        QTest::newRow("light") << false << 0xFFFFFFFFu << 0xFF111827u << 0xFFF1F3F5u << 0xFFFFFFFFu;
        QTest::newRow("dark") << true << 0xFF121B22u << 0xFFE9EDEFu << 0xFF1F2C34u << 0xFF0B141Au;
    }
    void replacedRolesKeepTheirValues()
    {
        QFETCH(bool, dark);
        const AppTheme t = dark ? AppTheme::dark() : AppTheme::light();
        QCOMPARE(t.scheme.primary.rgba(), AppColors::brand);
        QCOMPARE(t.scheme.onPrimary.rgba(), 0xFFFFFFFFu);
        QFETCH(QRgb, surface);
        QCOMPARE(t.scheme.surface.rgba(), surface);
        QFETCH(QRgb, onSurface);
        QFETCH(QRgb, low);
        QFETCH(QRgb, lowest);
        QCOMPARE(t.scheme.onSurface.rgba(), onSurface);
        QCOMPARE(t.scheme.surfaceContainerLow.rgba(), low);
        QCOMPARE(t.scheme.surfaceContainerLowest.rgba(), lowest);
        // isDark() must agree with the factory that built the theme, tying the brightness flag to
        // the scheme it came with.
        QCOMPARE(t.isDark(), dark);
    }

    // Pins the type scale slot by slot (size, weight, letter spacing, colour) and the font()
    // conversion, whose family list puts the text face first and the emoji face second, so Qt
    // falls back to the emoji face only for glyphs the text face lacks.
    void textSlots()
    {
        const AppTheme light = AppTheme::light();
        QCOMPARE(light.text.bodyMedium.color.rgba(), 0xFF6B7280u); // muted body text
        QCOMPARE(light.text.bodyMedium.size, 14.0);
        QCOMPARE(light.text.displaySmall.weight, 800);
        QCOMPARE(light.text.titleLarge.letterSpacing, -0.25);
        QCOMPARE(light.text.labelSmall.weight, 700);
        QVERIFY(light.text.bodyLarge.evenLeading);
        QCOMPARE(light.components.menuText.rgba(), 0xFF111827u); // menu items read in strong text
        const AppTheme dark = AppTheme::dark();
        QCOMPARE(dark.text.bodySmall.color.rgba(), 0xFFC3CDD4u);
        QCOMPARE(dark.text.headlineMedium.color.rgba(), 0xFFE9EDEFu);
        const QFont f = light.text.titleMedium.font();
        QCOMPARE(f.families().first(), QStringLiteral("Hanken Grotesk"));
        QCOMPARE(f.families().at(1), QStringLiteral("Noto Color Emoji"));
        QCOMPARE(f.weight(), QFont::Weight(600));
    }

    void textScaleScalesEverySlot()
    {
        // build() with scale 1.2 multiplies each slot's base size: bodyMedium's 14 becomes 16.8
        // and displaySmall's 30 becomes 36.
        const AppTheme t = AppTheme::build(Brightness::Light, 1.2);
        QCOMPARE(t.text.bodyMedium.size, 14.0 * 1.2);
        QCOMPARE(t.text.displaySmall.size, 30.0 * 1.2);
    }

    void componentSettings()
    {
        const AppTheme light = AppTheme::light(), dark = AppTheme::dark();
        QCOMPARE(light.components.dialogElevation, 8.0);
        QCOMPARE(dark.components.dialogElevation, 0.0);
        QCOMPARE(light.components.dialogBackground.rgba(), 0xFFFAFAFCu);
        QCOMPARE(dark.components.dialogBackground.rgba(), 0xFF1A2332u);
        QCOMPARE(light.components.sheetTopRadius, 20.0);
        QCOMPARE(light.components.inputFocusBorderWidth, 1.6);
        // Compared with a tolerance because alpha is kept in 8 bits: 0.7 × 255 = 178.5, so the
        // stored value cannot be exactly 0.7.
        QVERIFY(qAbs(light.components.divider.alphaF() - 0.7) < 0.01);
        QCOMPARE(light.pageBackground.rgba(), 0xFFF6F7F9u);
        QCOMPARE(dark.panel.rgba(), 0xFF1F2C34u);
    }

    // Hover and drag each widen the thumb from 6 to 10; for opacity a drag outranks hover, so a
    // thumb both hovered and dragged takes the dragged 0.55, not the hovered 0.4.
    void scrollbarStates_data()
    {
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("dragged");
        QTest::addColumn<qreal>("thickness");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("idle") << false << false << 6.0 << 0.24;
        QTest::newRow("hovered") << true << false << 10.0 << 0.4;
        QTest::newRow("dragged") << false << true << 10.0 << 0.55;
        QTest::newRow("dragged under the pointer") << true << true << 10.0 << 0.55;
    }
    void scrollbarStates()
    {
        QFETCH(bool, hovered);
        QFETCH(bool, dragged);
        QFETCH(qreal, thickness);
        QFETCH(qreal, opacity);
        const ScrollbarTheme& sb = AppTheme::light().components.scrollbar;
        QCOMPARE(sb.thickness(hovered, dragged), thickness);
        QVERIFY(qAbs(sb.thumb(hovered, dragged).alphaF() - opacity) < 0.01);
        // Checked on every row though it uses no row data: the dark theme's idle thumb has a full
        // red channel.
        QCOMPARE(AppTheme::dark().components.scrollbar.thumb(false, false).red(), 255);
    }

    void searchTokens()
    {
        // rgb() drops alpha, so these lines compare the colour alone and the alphas are checked
        // separately within 0.01.
        QCOMPARE(AppTokens::searchHighlight(true).rgb(), QColor(0xF5, 0x9E, 0x0B).rgb());
        QVERIFY(qAbs(AppTokens::searchHighlight(true).alphaF() - 0.28) < 0.01);
        QVERIFY(qAbs(AppTokens::searchHighlight(false).alphaF() - 0.35) < 0.01);
        QVERIFY(qAbs(AppTokens::searchHighlightFaint(true).alphaF() - 0.1) < 0.01);
        QVERIFY(qAbs(AppTokens::searchHighlightFaint(false).alphaF() - 0.15) < 0.01);
        QCOMPARE(AppTokens::searchHighlightFaint(false).rgb(), QColor(0xFB, 0xBF, 0x24).rgb());
    }

    // Besides the font family, checks icon lookup: exists() answers for known and unknown names,
    // and pixmap() renders at size × ratio, so 20 at ratio 2.0 gives a 40-pixel-wide image that
    // still reports ratio 2.
    void vendoredFontsAreRegistered()
    {
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Hanken Grotesk")));
        QVERIFY(AppIcons::exists(QStringLiteral("warning-circle")));
        QVERIFY(!AppIcons::exists(QStringLiteral("no-such-icon")));
        const QPixmap pm = AppIcons::pixmap(QStringLiteral("check-circle"), 20, Qt::red, 2.0, AppIcons::Style::Solid);
        QCOMPARE(pm.width(), 40);
        QCOMPARE(pm.devicePixelRatio(), 2.0);
        // The solid check circle is filled with the tint at its centre-left.
        QCOMPARE(pm.toImage().pixelColor(8, 20).red(), 255);
    }

    // A non-square request draws the glyph at the smaller side and centres it: at ratio 2 the
    // 26×18 image is 52×36 and the glyph 36×36, leaving (52 − 36) / 2 = 8 clear columns each side.
    void iconAskedWiderKeepsItsGlyphSquareAndCentred()
    {
        const QIcon icon = AppIcons::icon(QStringLiteral("check-circle"), Qt::red, AppIcons::Style::Solid);
        const QImage img = icon.pixmap(QSize(26, 18), 2.0).toImage();
        QCOMPARE(img.size(), QSize(52, 36));
        // The 18-px glyph (36 device pixels) sits in the middle: 8 clear device pixels each side.
        for (int y = 0; y < img.height(); ++y) {
            // Columns 3 and 48 lie in the clear bands 0–7 and 44–51, so every row must be fully
            // transparent there.
            QCOMPARE(qAlpha(img.pixel(3, y)), 0);
            QCOMPARE(qAlpha(img.pixel(48, y)), 0);
        }
        // (26, 18) is the image centre, inside the solid fill drawn in the red tint.
        QCOMPARE(img.pixelColor(26, 18).red(), 255);
        QVERIFY(qAlpha(img.pixel(15, 18)) > 0); // near the glyph's left edge: drawn at full size
    }

    // ThemeHost::of resolves a child to the host installed on its window and AppTheme::of reads
    // that host's theme; setMode re-themes existing children at once and emits themeChanged only
    // when the mode actually changes.
    void eachWindowHasItsOwnThemeAndSwitchesLive()
    {
        QWidget a, b;
        auto* child = new QWidget(&a);
        ThemeHost* ha = ThemeHost::install(&a, ThemeMode::Light);
        ThemeHost::install(&b, ThemeMode::Dark);
        QCOMPARE(ThemeHost::of(child), ha);
        QVERIFY(!AppTheme::of(child).isDark());
        QVERIFY(AppTheme::of(&b).isDark());
        QSignalSpy changed(ha, &ThemeHost::themeChanged);
        ha->setMode(ThemeMode::Dark);
        QCOMPARE(changed.count(), 1);
        QVERIFY(AppTheme::of(child).isDark());
        // The child's palette follows the switch without being touched directly: its Window role
        // becomes 0xFF121B22, the same dark surface value the scheme test pins.
        QCOMPARE(child->palette().color(QPalette::Window).rgba(), 0xFF121B22u);
        ha->setMode(ThemeMode::Dark);
        QCOMPARE(changed.count(), 1); // no change, no signal
        QWidget lone;
        QVERIFY(!AppTheme::of(&lone).isDark()); // outside a themed window: the light theme
    }

    // The media window is dark whatever the app's setting; the main window and whatever takes
    // the application's palette (pages polished before they join a window, popups) stay light.
    void aWindowOnlyThemeLeavesTheApplicationsPalette()
    {
        // The light host is installed first so the application palette it leaves can be captured
        // before the WindowOnly dark host is added.
        QWidget main, media;
        ThemeHost::install(&main, ThemeMode::Light);
        const QRgb light = QApplication::palette().color(QPalette::Window).rgba();
        ThemeHost::install(&media, ThemeMode::Dark, 1.0, ThemeReach::WindowOnly);
        QVERIFY(AppTheme::of(&media).isDark());
        QCOMPARE(media.palette().color(QPalette::Window).rgba(), 0xFF121B22u);
        // Compared with the value captured before the dark install, so any spill from the
        // WindowOnly host into the application palette shows as a mismatch.
        QCOMPARE(QApplication::palette().color(QPalette::Window).rgba(), light);
        QWidget page; // made before it is put into the main window
        page.setAutoFillBackground(true);
        // A parentless widget takes the application palette, which must still be the light one.
        QCOMPARE(page.palette().color(QPalette::Window).rgba(), light);
    }

    // Expected alphas are the theme opacities in 8 bits: 0.24 × 255 ≈ 61, 0.4 × 255 = 102, 0.55 ×
    // 255 ≈ 140; the check below allows ±2 for rounding.
    void scrollbarThumbThickensUnderThePointer_data()
    {
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("dragged");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("alpha");
        QTest::newRow("idle") << false << false << 6 << 61;
        QTest::newRow("hovered") << true << false << 10 << 102;
        QTest::newRow("dragged under the pointer") << true << true << 10 << 140;
    }
    void scrollbarThumbThickensUnderThePointer()
    {
        QFETCH(bool, hovered);
        QFETCH(bool, dragged);
        QFETCH(int, width);
        QFETCH(int, alpha);
        QWidget w;
        ThemeHost::install(&w, ThemeMode::Light);
        // Parented to the themed window so it is drawn with that window's theme.
        QScrollBar bar(Qt::Vertical, &w);
        bar.setRange(0, 1000);
        bar.setPageStep(100);
        bar.resize(16, 400);
        // Filled by hand rather than from the bar so the test can set hover and sunken states that
        // no real pointer produced.
        QStyleOptionSlider opt;
        opt.initFrom(&bar);
        opt.orientation = Qt::Vertical;
        opt.minimum = 0;
        opt.maximum = 1000;
        opt.pageStep = 100;
        opt.sliderPosition = 0;
        opt.subControls = QStyle::SC_All;
        opt.rect = QRect(0, 0, 16, 400);
        opt.state = QStyle::State_Enabled | (hovered ? QStyle::State_MouseOver : QStyle::State_None)
            | (dragged ? QStyle::State_Sunken : QStyle::State_None);
        // A drag is the sunken state with the slider as the active sub-control; Sunken alone does
        // not say which part is pressed.
        if (dragged)
            opt.activeSubControls = QStyle::SC_ScrollBarSlider;
        QImage img(16, 400, QImage::Format_ARGB32_Premultiplied);
        // Starts fully transparent so every pixel counted below is something the style drew.
        img.fill(Qt::transparent);
        QPainter p(&img);
        bar.style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, &bar);
        p.end();
        // Measure across the middle of the thumb: its painted width, its alpha, 3 px from the edge.
        const int y
            = bar.style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, &bar).center().y();
        // painted counts columns with any coverage, giving the thumb's width; maxAlpha keeps its
        // strongest pixel, the opacity times 255.
        int painted = 0, maxAlpha = 0;
        for (int x = 0; x < 16; ++x) {
            const int a = qAlpha(img.pixel(x, y));
            painted += a > 0;
            maxAlpha = qMax(maxAlpha, a);
        }
        QCOMPARE(painted, width);
        QVERIFY2(qAbs(maxAlpha - alpha) <= 2, qPrintable(QString::number(maxAlpha)));
        QCOMPARE(qAlpha(img.pixel(15, y)), 0); // margin 3 across the axis
        // With a 16-wide bar and a 3-pixel margin the thumb ends at column 12, so if its pixels
        // are contiguous a width of 6 spans columns 7–12 and a width of 10 spans 3–12.
        QVERIFY(qAlpha(img.pixel(12, y)) > 0);
        // The thumb is at least 48 long.
        QVERIFY(
            bar.style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, &bar).height() >= 48);
    }

    // Grabs two line edits from one themed window, only one focused, and compares the leftmost
    // column at mid-height: the focused edit must lean to green by more than 60 over red, the
    // other must stay grey with red and green within 12.
    void focusedInputDrawsTheBrandBorderInside()
    {
        QWidget w;
        ThemeHost::install(&w, ThemeMode::Light);
        auto* layout = new QVBoxLayout(&w);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* edit = new QLineEdit(&w);
        auto* other = new QLineEdit(&w);
        layout->addWidget(edit);
        layout->addWidget(other);
        w.resize(300, 120);
        w.show();
        // Focus and grab need a mapped, exposed window; without the wait setFocus may not take.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        edit->setFocus();
        // Polls because focus can arrive through the event loop after setFocus returns.
        QTRY_VERIFY(edit->hasFocus());
        const QImage focused = edit->grab().toImage();
        const int mid = focused.height() / 2;
        // The outermost column is the stroke (inside the outline), in the brand colour.
        const QColor edge = focused.pixelColor(0, mid);
        QVERIFY2(edge.green() > edge.red() + 60, qPrintable(edge.name()));
        const QImage plain = other->grab().toImage();
        const QColor line = plain.pixelColor(0, plain.height() / 2);
        QVERIFY2(qAbs(line.red() - line.green()) < 12, qPrintable(line.name())); // grey line colour
    }
};

QTEST_MAIN(TestAppTheme)
#include "test_app_theme.moc"
