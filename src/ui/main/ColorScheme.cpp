/*
 * Decides between a dark and a light look and puts the dark one into effect. The choice runs from
 * the program's own environment variable through the desktop portal, GTK_THEME and the running
 * style and palette to QT_STYLE_OVERRIDE, and the first source with an answer wins. Applying dark
 * changes the application's style and palette and adds a flag to the process environment for the
 * web engine, which reads it when it starts, so that step has to come before the engine.
 */
#include "ColorScheme.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>
#include <QStyle>
#include <QStyleFactory>

namespace morvex {

namespace {

// The portal answers within milliseconds when it runs; when it does not, the
// start of the program must not wait for it.
constexpr int kPortalTimeoutMs = 200;

// None means the portal gave no answer or no preference, and sends DesktopColorScheme on to its
// other sources.
enum class Preference { None, Light, Dark };

// Peels one layer a pass and stops at the first plain value: a variant in a variant holding 1
// takes two passes, and the third leaves the loop. The bound of four keeps odd nesting from going
// on; what is left then is returned as it is.
QVariant Unwrapped(QVariant value) {
    // The portal wraps the value in one or two variants.
    for (int depth = 0; depth < 4; ++depth) {
        if (value.canConvert<QDBusVariant>()) {
            value = qvariant_cast<QDBusVariant>(value).variant();
        } else if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            const auto argument = qvariant_cast<QDBusArgument>(value);
            // Extracting a variant from an argument of another type would fail, so such a value is
            // returned still packed.
            if (argument.currentType() != QDBusArgument::VariantType) break;
            QDBusVariant inner;
            argument >> inner;
            value = inner.variant();
        } else {
            break;
        }
    }
    return value;
}

// Only a session bus that is there already: asking for one that is not would
// have the D-Bus library launch one.
bool HasSessionBus() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

// Blocks the caller for at most kPortalTimeoutMs. A missing bus, an error reply, a timeout and an
// empty reply all end as None, as does a value that is no number, since toUInt() then gives 0.
Preference PortalPreference() {
    if (!HasSessionBus()) return Preference::None;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return Preference::None;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return Preference::None;
    // 1: prefers dark, 2: prefers light, 0: no preference.
    switch (Unwrapped(reply.arguments().front()).toUInt()) {
        case 1:
            return Preference::Dark;
        case 2:
            return Preference::Light;
        default:
            return Preference::None;
    }
}

bool LooksDark(const QString& name) {
    return name.contains(QLatin1String("dark"), Qt::CaseInsensitive);
}

// Keeps the flags already set and compares whole words between spaces, so a second call with the
// same option changes nothing.
void AddEngineOption(const QByteArray& option) {
    QByteArray options = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (options.split(' ').contains(option)) return;
    if (!options.isEmpty()) options += ' ';
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", options + option);
}

}  // namespace

ColorScheme DesktopColorScheme() {
    switch (PortalPreference()) {
        case Preference::Dark:
            return ColorScheme::Dark;
        case Preference::Light:
            return ColorScheme::Light;
        case Preference::None:
            break;
    }
    const QString gtkTheme = qEnvironmentVariable("GTK_THEME");
    // Once set, this variable settles the matter: "Adwaita:dark" gives Dark, a value without
    // ":dark" gives Light, and the style and palette are not looked at.
    if (!gtkTheme.isEmpty()) return gtkTheme.contains(QLatin1String(":dark")) ? ColorScheme::Dark
                                                                              : ColorScheme::Light;
    // Without an application object there is no style or palette to ask, and only the environment
    // is left.
    if (qApp) {
        if (const QStyle* style = QApplication::style(); style && LooksDark(style->name()))
            return ColorScheme::Dark;
        const QPalette palette = QGuiApplication::palette();
        // Light text on a darker window means a dark theme, whatever its name. DarkPalette()
        // passes this test too, with 53 against 232.
        if (palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness())
            return ColorScheme::Dark;
    }
    return LooksDark(qEnvironmentVariable("QT_STYLE_OVERRIDE")) ? ColorScheme::Dark
                                                                : ColorScheme::Light;
}

// Case and outer spaces don't matter, so " Dark " counts as dark; unset or any other value leaves
// the choice to the desktop.
ColorScheme ChooseColorScheme() {
    const QString chosen = qEnvironmentVariable("MORVEX_COLOR_SCHEME").trimmed().toLower();
    if (chosen == QLatin1String("dark")) return ColorScheme::Dark;
    if (chosen == QLatin1String("light")) return ColorScheme::Light;
    return DesktopColorScheme();
}

// Light leaves the style, palette and flags untouched, so this can't turn an applied dark scheme
// back.
void ApplyColorScheme(ColorScheme scheme) {
    if (scheme != ColorScheme::Dark) return;
    // setStyle() takes ownership of the style; if Fusion can't be made, the palette is still set
    // on the current one.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    QApplication::setPalette(DarkPalette());
    // The engine's own theme goes dark too, which makes pages match
    // prefers-color-scheme: dark and draws their scroll bars and controls dark.
    AddEngineOption(QByteArrayLiteral("--force-dark-mode"));
}

QPalette DarkPalette() {
    const QColor window(0x35, 0x35, 0x35);
    const QColor base(0x25, 0x25, 0x25);
    const QColor text(0xe8, 0xe8, 0xe8);
    const QColor disabled(0x80, 0x80, 0x80);
    const QColor highlight(0x2a, 0x82, 0xda);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabled);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(0xff, 0x60, 0x60));
    // The bevel shades derive from the window grey: 53 becomes about 79 here, and about 42 for
    // Mid.
    palette.setColor(QPalette::Light, window.lighter(150));
    palette.setColor(QPalette::Midlight, window.lighter(125));
    palette.setColor(QPalette::Mid, window.darker(125));
    // Light enough for the outline's dotted lines and boxes, drawn in it.
    palette.setColor(QPalette::Dark, QColor(0x70, 0x70, 0x70));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Link, highlight.lighter(130));
    palette.setColor(QPalette::LinkVisited, QColor(0xb0, 0x8c, 0xe8));
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // setColor() without a group writes all groups, so the disabled colours must come after the
    // general ones or they would be overwritten.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Disabled, role, disabled);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, window.lighter(130));
    return palette;
}

}  // namespace morvex
