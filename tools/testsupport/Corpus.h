#pragma once
// The image corpora with ground truth (corpus/<name>/manifest.tsv beside the
// repository): reading a manifest, and where the corpora are.

#include <string>
#include <vector>

struct CCorpusEntry {
    std::string m_strFile;       // relative to the corpus folder
    std::string m_strSet;        // e.g. "qr-easy"
    std::string m_strSymbology;  // "qr", "ean13", "upca" or "none"
    std::string m_strText;       // unescaped ground truth; empty for "none"
    std::string m_strTags;       // comma-separated key=value pairs, as written
};

// The folder that holds corpus/ (set at build time; MOXEL_SHARED_DIR overrides).
std::string SharedDir();

// Reads DIR/manifest.tsv. False, with strError set, when it is missing or damaged.
bool LoadManifest(const std::string& strDir, std::vector<CCorpusEntry>& vEntries, std::string& strError);

// Undoes the manifest's escapes: \\ \t \n \r.
std::string UnescapeField(const std::string& strField);

// The value of one tag ("version" in "version=3,ec=M"), or empty.
std::string TagValue(const std::string& strTags, const std::string& strKey);
