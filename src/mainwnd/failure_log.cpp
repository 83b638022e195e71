#include "mainwnd/failure_log.h"

#include <QDebug>

#include <system_error>

void LogUnreadableFrame(uint32_t frame, const std::string& detail)
{
    qDebug().nospace().noquote() << "cannot read frame " << frame << ": "
                                 << (detail.empty() ? "no reason given" : detail.c_str());
}

void LogFailedWrite(const std::string& name, int error, const std::string& detail)
{
    // The message of std::generic_category is strerror's, made safely from any thread.
    const std::string reason = error != 0 ? std::generic_category().message(error) + " (errno " +
                                                std::to_string(error) + ")"
                                          : std::string("no reason given by the system");
    qDebug().nospace().noquote() << "cannot write the still " << name.c_str() << ": "
                                 << reason.c_str() << (detail.empty() ? "" : "; ")
                                 << detail.c_str();
}
