#pragma once

// One window per user session. The first start owns the application's name
// on the session bus and serves the freedesktop org.freedesktop.Application
// interface there; a later start hands its request to that window as data
// (a list of addresses, or an action with typed parameters) and ends. Without
// a session bus every start opens a window of its own.

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "ViewerRequest.h"

namespace morvex {

class TMorvexMainForm;

// The application id: the desktop entry's and the bus name's.
inline constexpr char kApplicationId[] = "io.github.morvexviewer.MorvexViewer";
// The object path the freedesktop rules derive from it.
inline constexpr char kApplicationPath[] = "/io/github/morvexviewer/MorvexViewer";
inline constexpr char kApplicationInterface[] = "org.freedesktop.Application";

// The actions of ActivateAction: "show-entry" with [aay: site, entry] and
// "search" with [s: query].
inline constexpr char kShowEntryAction[] = "show-entry";
inline constexpr char kSearchAction[] = "search";

// The desktop's activation token of this start (XDG_ACTIVATION_TOKEN,
// DESKTOP_STARTUP_ID), as platform data of the freedesktop interface.
QVariantMap StartupPlatformData();

enum class HandOff {
    NoWindow,  // no window runs (or no bus): this start opens one
    Done,      // the window took the request
    Refused,   // the window refused it, or did not answer; `reason` says why
};

struct HandOffResult {
    HandOff outcome = HandOff::NoWindow;
    QString reason;
};

// The session bus, or a connection that is not connected when the session
// has none: no address is set and none is at $XDG_RUNTIME_DIR/bus. (The bus
// library would otherwise start a bus of its own for an X display.)
QDBusConnection SessionBusIfAny();

// Hands `request` to the window that owns the name on `bus`, if any. Never
// starts a window through the bus.
HandOffResult HandOffRequest(QDBusConnection bus, const ViewerRequest& request,
                             const QVariantMap& platformData);
// The same before any application object exists and without a display, as
// --search runs: one is made for the call and gone afterwards.
HandOffResult HandOffWithoutDisplay(const ViewerRequest& request);
// Says on stderr why the window refused, and gives exit code 1.
int ReportRefusal(const HandOffResult& result);

// What the window does with a request another start handed over: takes it
// (or refuses it, saying why in its status bar) and comes forward with the
// start's activation token. Returns the refusal, empty when taken.
QString TakeRequest(TMorvexMainForm& window, const ViewerRequest& request, const QVariantMap& platformData);

// The window's side: the object at kApplicationPath. Each call becomes a
// ViewerRequest for the handler, whose answer, a refusal's reason or empty,
// goes back to the caller as an error or a plain reply.
class ApplicationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    using Handler = std::function<QString(const ViewerRequest& request, const QVariantMap& platformData)>;

    explicit ApplicationService(QDBusConnection bus, QObject* parent = nullptr);
    ~ApplicationService() override;

    enum class Claim { NoBus, Owner, Taken };
    // Serves the object, then asks for the name: Owner when this process has
    // it now, Taken when another one had it first (the object is withdrawn).
    Claim claim();
    void setHandler(Handler handler) { handler_ = std::move(handler); }

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    Q_SCRIPTABLE void ActivateAction(const QString& name, const QVariantList& parameter,
                                     const QVariantMap& platformData);

private:
    // Whether the handler took the request; a refusal has been answered.
    bool deliver(const ViewerRequest& request, const QVariantMap& platformData);

    QDBusConnection bus_;
    Handler handler_;
    bool registered_ = false;
};

}  // namespace morvex
