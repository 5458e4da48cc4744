#include "EscapeClaim.h"

#include <QVariant>
#include <QWidget>

namespace morvex {

namespace {
constexpr char kClaimsEscape[] = "morvexClaimsEscape";
}

void ClaimEscape(QWidget* control) {
    control->setProperty(kClaimsEscape, true);
}

bool ClaimsEscape(const QWidget* control) {
    return control && control->property(kClaimsEscape).toBool();
}

}  // namespace morvex
