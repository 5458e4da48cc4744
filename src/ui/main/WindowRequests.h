#pragma once

#include <QObject>
#include <QString>
#include <vector>

#include "ViewerRequest.h"

namespace morvex {

class TMorvexMainForm;

// What later starts of the program (and this start's own address argument)
// ask the window: a site and entry, a query for the search field, an address
// for the current tab, or an editor's lookup (dash-plugin:, dash:) that
// searches the books of its keys and opens the first hit. A request is
// checked when it arrives; one the window refuses says why in status panel 1
// and gives the reason back to the start that sent it. A request that
// arrives while the window is still starting is carried out once the
// start-up has done what it was asked.
class WindowRequests : public QObject {
    Q_OBJECT
public:
    explicit WindowRequests(TMorvexMainForm& form);

    // Takes the request: the refusal's reason, or empty when taken.
    QString take(const ViewerRequest& request);
    // Brings the window forward; `activationToken` is the desktop's token of
    // the start that asked (XDG activation or startup notification), if any.
    void raise(const QString& activationToken);
    // Whether the request wants the window forward (an editor's lookup may
    // ask to stay behind: prevent_activation=true).
    static bool WantsRaise(const ViewerRequest& request);

signals:
    // A lookup's first hit was opened (or there was none).
    void lookupDone();

private:
    void run(const ViewerRequest& request);
    void showEntry(const StartupArguments& arguments);
    void lookUp(const DashLookup& lookup);
    // Opens the first hit of the field's query once there is one, or gives
    // up once the keyword index is complete without one.
    void openFirstHit();
    QString refuse(const QString& reason);

    TMorvexMainForm& form_;
    std::vector<ViewerRequest> waiting_;
    QMetaObject::Connection hitWatch_;
};

}  // namespace morvex
