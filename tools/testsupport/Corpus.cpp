/*
 * Reads corpus manifests: each line is split at its tabs first and the text column unescaped
 * afterwards, so an escaped tab in the text is not taken for a separator.
 */
#include "tools/testsupport/Corpus.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef MOXEL_SHARED_DIR_DEFAULT
#define MOXEL_SHARED_DIR_DEFAULT "../shared"
#endif

std::string SharedDir() {
    const char* pszOverride = std::getenv("MOXEL_SHARED_DIR");
    // An empty variable counts as unset.
    if (pszOverride != nullptr && *pszOverride != '\0') return pszOverride;
    return MOXEL_SHARED_DIR_DEFAULT;
}

std::string UnescapeField(const std::string& strField) {
    std::string strOut;
    strOut.reserve(strField.size());
    for (std::size_t i = 0; i < strField.size(); ++i) {
        char c = strField[i];
        // Each escape uses up two characters, so an escaped backslash followed by "n" does not
        // become a line break. Unknown escapes and a lone backslash at the end are kept as
        // written.
        if (c == '\\' && i + 1 < strField.size()) {
            char n = strField[++i];
            switch (n) {
                case '\\': strOut += '\\'; break;
                case 't': strOut += '\t'; break;
                case 'n': strOut += '\n'; break;
                case 'r': strOut += '\r'; break;
                default: strOut += '\\'; strOut += n; break;
            }
        } else {
            strOut += c;
        }
    }
    return strOut;
}

namespace {
std::vector<std::string> SplitTabs(const std::string& strLine) {
    std::vector<std::string> vFields;
    std::string strField;
    std::istringstream stream(strLine);
    while (std::getline(stream, strField, '\t')) vFields.push_back(strField);
    // getline reports no empty field after a final tab. Without this, a row with empty text and no
    // tags would count three fields and be refused as damaged.
    if (!strLine.empty() && strLine.back() == '\t') vFields.emplace_back();
    return vFields;
}
}  // namespace

bool LoadManifest(const std::string& strDir, std::vector<CCorpusEntry>& vEntries, std::string& strError) {
    std::ifstream file(strDir + "/manifest.tsv");
    if (!file) {
        strError = "no manifest.tsv in " + strDir;
        return false;
    }
    std::string strLine;
    std::getline(file, strLine);  // header
    // Rows gather here and are swapped in at the end, so a failure leaves vEntries as it was.
    std::vector<CCorpusEntry> vRead;
    while (std::getline(file, strLine)) {
        if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
        if (strLine.empty()) continue;
        std::vector<std::string> vFields = SplitTabs(strLine);
        if (vFields.size() < 4) {
            strError = "damaged manifest line: " + strLine;
            return false;
        }
        // The tags column may be missing and is then empty; columns after the fifth are dropped.
        vFields.resize(5);
        vRead.push_back({vFields[0], vFields[1], vFields[2], UnescapeField(vFields[3]), vFields[4]});
    }
    vEntries.swap(vRead);
    return true;
}

std::string TagValue(const std::string& strTags, const std::string& strKey) {
    std::istringstream stream(strTags);
    std::string strPair;
    while (std::getline(stream, strPair, ',')) {
        // Comparing with the "=" included keeps "version" from matching "versions=3". The first
        // match wins.
        if (strPair.compare(0, strKey.size() + 1, strKey + "=") == 0) return strPair.substr(strKey.size() + 1);
    }
    return {};
}
