#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QFileInfo>
#include <QList>
#include <cstdio>

#include "MorvexMainForm.h"
#include "WindowRequests.h"

namespace morvex {

namespace {

// A window that is still starting answers once its loop runs; longer than
// that, something is wrong with it.
constexpr int kAnswerTimeoutMs = 10000;

void RegisterTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<QList<QByteArray>>();
        return true;
    }();
    (void)done;
}

QDBusMessage CallFor(const ViewerRequest& request, const QVariantMap& platformData) {
    const QString service = QString::fromLatin1(kApplicationId);
    const QString path = QString::fromLatin1(kApplicationPath);
    const QString interface = QString::fromLatin1(kApplicationInterface);
    switch (request.kind) {
        case RequestKind::Activate: {
            QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Activate"));
            call << platformData;
            return call;
        }
        case RequestKind::Address: {
            QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Open"));
            // The terminal's bytes; an address that is not UTF-8 is read as
            // the locale's text, as Qt reads a command line.
            call << QStringList{QString::fromLocal8Bit(request.text)} << platformData;
            return call;
        }
        case RequestKind::Search: {
            QDBusMessage call =
                QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("ActivateAction"));
            call << QString::fromLatin1(kSearchAction)
                 << QVariantList{QVariant(QString::fromLocal8Bit(request.text))} << platformData;
            return call;
        }
        case RequestKind::Entry: {
            QDBusMessage call =
                QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("ActivateAction"));
            // Bytes, not text: a Shift-JIS site list's entry is named in its own bytes.
            const QList<QByteArray> names = {QByteArray::fromStdString(request.arguments.site),
                                             QByteArray::fromStdString(request.arguments.entry)};
            call << QString::fromLatin1(kShowEntryAction) << QVariantList{QVariant::fromValue(names)}
                 << platformData;
            return call;
        }
    }
    return {};
}

}  // namespace

QDBusConnection SessionBusIfAny() {
    const bool busKnown = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
                          (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") &&
                           QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus")));
    if (!busKnown) return QDBusConnection(QStringLiteral("morvex-no-bus"));
    return QDBusConnection::sessionBus();
}

HandOffResult HandOffWithoutDisplay(const ViewerRequest& request) {
    if (QCoreApplication::instance()) return HandOffRequest(SessionBusIfAny(), request, StartupPlatformData());
    int argc = 1;
    char name[] = "morvexviewer";
    char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);
    HandOffResult result;
    {
        const QDBusConnection bus = SessionBusIfAny();
        if (bus.isConnected()) result = HandOffRequest(bus, request, StartupPlatformData());
    }
    return result;
}

int ReportRefusal(const HandOffResult& result) {
    std::fprintf(stderr, "morvexviewer: %s\n", qPrintable(result.reason));
    return 1;
}

QString TakeRequest(TMorvexMainForm& window, const ViewerRequest& request, const QVariantMap& platformData) {
    const QString refusal = window.requests()->take(request);
    if (refusal.isEmpty() && WindowRequests::WantsRaise(request)) {
        QString token = platformData.value(QStringLiteral("activation-token")).toString();
        if (token.isEmpty()) token = platformData.value(QStringLiteral("desktop-startup-id")).toString();
        window.requests()->raise(token);
    }
    return refusal;
}

QVariantMap StartupPlatformData() {
    QVariantMap data;
    if (const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN"); !token.isEmpty())
        data.insert(QStringLiteral("activation-token"), token);
    if (const QString id = qEnvironmentVariable("DESKTOP_STARTUP_ID"); !id.isEmpty())
        data.insert(QStringLiteral("desktop-startup-id"), id);
    return data;
}

HandOffResult HandOffRequest(QDBusConnection bus, const ViewerRequest& request, const QVariantMap& platformData) {
    if (!bus.isConnected()) return {};
    RegisterTypes();
    QDBusMessage call = CallFor(request, platformData);
    // A window that is not running is not started by the bus for this: the
    // start that asks opens it.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kAnswerTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return {HandOff::Done, {}};
    const QString error = reply.errorName();
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return {};
    if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        error == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return {HandOff::Refused, QStringLiteral("開いているウィンドウが応答しません")};
    return {HandOff::Refused, reply.errorMessage().isEmpty() ? error : reply.errorMessage()};
}

ApplicationService::ApplicationService(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
    RegisterTypes();
}

ApplicationService::~ApplicationService() {
    if (registered_) bus_.unregisterObject(QString::fromLatin1(kApplicationPath));
}

ApplicationService::Claim ApplicationService::claim() {
    if (!bus_.isConnected() || !bus_.interface()) return Claim::NoBus;
    // The object first: a start that finds the name owned must find it answering.
    registered_ = bus_.registerObject(QString::fromLatin1(kApplicationPath), this,
                                      QDBusConnection::ExportScriptableSlots);
    if (!registered_) return Claim::NoBus;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus_.interface()->registerService(
        QString::fromLatin1(kApplicationId), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) return Claim::Owner;
    bus_.unregisterObject(QString::fromLatin1(kApplicationPath));
    registered_ = false;
    // The bus said no for another reason than an owner: as without a bus.
    if (!reply.isValid()) return Claim::NoBus;
    return Claim::Taken;
}

bool ApplicationService::deliver(const ViewerRequest& request, const QVariantMap& platformData) {
    const QString refusal = handler_ ? handler_(request, platformData) : QString();
    if (refusal.isEmpty()) return true;
    if (calledFromDBus()) sendErrorReply(QDBusError::InvalidArgs, refusal);
    return false;
}

void ApplicationService::Activate(const QVariantMap& platformData) {
    deliver(ViewerRequest{}, platformData);
}

void ApplicationService::Open(const QStringList& uris, const QVariantMap& platformData) {
    if (uris.isEmpty()) {
        deliver(ViewerRequest{}, platformData);
        return;
    }
    // One page is shown; the last address asked for is the one the user sees.
    for (const QString& uri : uris) {
        ViewerRequest request;
        request.kind = RequestKind::Address;
        request.text = uri.toStdString();
        if (!IsRequestAddress(request.text)) {
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("開けないアドレスです: %1").arg(uri));
            return;
        }
        if (!deliver(request, platformData)) return;
    }
}

void ApplicationService::ActivateAction(const QString& name, const QVariantList& parameter,
                                        const QVariantMap& platformData) {
    ViewerRequest request;
    if (name == QLatin1String(kSearchAction) && parameter.size() == 1 &&
        parameter.front().metaType() == QMetaType::fromType<QString>()) {
        request.kind = RequestKind::Search;
        request.text = parameter.front().toString().toStdString();
    } else if (name == QLatin1String(kShowEntryAction) && parameter.size() == 1 &&
               parameter.front().canConvert<QDBusArgument>()) {
        const auto names = qdbus_cast<QList<QByteArray>>(parameter.front().value<QDBusArgument>());
        if (names.size() != 2 || names[0].isEmpty()) {
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("サイトと項目の指定が正しくありません"));
            return;
        }
        request.kind = RequestKind::Entry;
        request.arguments.site = names[0].toStdString();
        request.arguments.entry = names[1].toStdString();
    } else {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("不明な要求です: %1").arg(name));
        return;
    }
    deliver(request, platformData);
}

}  // namespace morvex
