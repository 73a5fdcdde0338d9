#pragma once
// What the database operations and the takeover at start both name: the
// scripted failures of their operations, and which file at the top of an
// import is a configuration file. Below both, so that the takeover needs
// nothing of the operations themselves.
#include <string>

namespace CallRecorder {
class CInjections;
}

namespace ViewBroker {

// Scripted failures of the database operations, by operation name
// ("CheckSingleDBExisted", "ImportSingleDB2x", "ImportSingleProfile2x",
// "ImportDirFile2x", "ImportDBFile2x"): the next calls answer false; and of
// the takeover at start ("TakeOver"): the next file is not put in place.
CallRecorder::CInjections &DBOperationInjections();

// The configuration files an import leaves at the top of "maintain/".
constexpr char kSetupFile[] = "Setup.xml";
constexpr char kDESetupFile[] = "DESetup.xml";

// Whether strName is one of them. Every other file at the top of an import
// is a database for the program folder: files go by their names, never by
// what they hold.
bool IsProfileName(const std::string &strName);

} // namespace ViewBroker
