#pragma once

#include "db/DeploymentSettings.h"

#include <QString>

namespace qm::test {

// The statement's place and employer, as a deployment's settings name them.
inline qm::db::DeploymentSettings statementEmployer() {
    qm::db::DeploymentSettings s;
    s.placeName = QStringLiteral("Jasienica");
    s.employerStreet = QStringLiteral("ul. Fabryczna 7");
    s.employerPostcode = QStringLiteral("43-385 Jasienica");
    return s;
}

} // namespace qm::test
