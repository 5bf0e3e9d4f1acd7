/*
 * Writes a shell script that appends one line to a log for each start, and reads that log back for
 * the test. The script and the test share nothing but the log file, so starts from any process are
 * seen, and waiting means reading the file again until enough lines are there.
 */
#include "tools/testsupport/RecordingBrowser.h"

#include "tools/testsupport/Poll.h"

#include <fstream>
#include <sstream>

CRecordingBrowser::CRecordingBrowser(const std::filesystem::path& folder, const std::string& strName)
    : m_program(folder / strName), m_log(folder / (strName + ".opened")) {
    std::filesystem::create_directories(folder);
    // Starts noted by an earlier object with the same folder and name must not count for this one.
    std::filesystem::remove(m_log);
    // One short line per start, appended whole, so starts that overlap do not mix.
    std::ofstream(m_program) << "#!/bin/sh\n"
                                "if [ \"$#\" -ne 1 ]; then line=\"<$# arguments>\"; else line=\"$1\"; fi\n"
                                "printf '%s\\n' \"$line\" >> '"
                             << m_log.string() << "'\n";
    // The temporary stream has closed the script by now, so it is complete before it becomes
    // executable.
    std::filesystem::permissions(m_program, std::filesystem::perms::owner_all);
}

// Before the first start there is no log; the read then yields no text and the list is empty.
std::vector<std::string> CRecordingBrowser::Opened() const {
    std::ifstream in(m_log, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string strText = ss.str();
    std::vector<std::string> vOpened;
    std::size_t nStart = 0;
    // Only whole lines: a start may be writing its line right now.
    for (std::size_t nEnd; (nEnd = strText.find('\n', nStart)) != std::string::npos; nStart = nEnd + 1)
        vOpened.push_back(strText.substr(nStart, nEnd - nStart));
    return vOpened;
}

bool CRecordingBrowser::WaitForOpened(std::size_t nCount) const {
    // More starts than nCount satisfy this too, so a test for an exact number has to look at
    // Opened() as well.
    return PollUntil([&] { return Opened().size() >= nCount; });
}
