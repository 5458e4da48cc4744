#include "EscapeClaim.h"

#include <QVariant>
#include <QWidget>

namespace morvex {

namespace {
constexpr char kClaimsEscape[] = "morvexClaimsEscape";
}

void ClaimEscape(QWidget* control, bool claims) {
    control->setProperty(kClaimsEscape, claims);
}

bool ClaimsEscape(const QWidget* control) {
    return control && control->property(kClaimsEscape).toBool();
}

}  // namespace morvex
