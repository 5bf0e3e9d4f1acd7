// An address on the product server, kept in the history file and opened from
// it again, opens at once as it did from the scan.

#include "content/Classifier.h"
#include "content/ContentActions.h"
#include "content/ContentPlatform.h"
#include "history/History.h"
#include "platform/fs/DeviceFs.h"
#include "tools/testsupport/TempDeviceRoot.h"
#include "tools/testsupport/WebTestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HistoryLinkTest, AnAddressOnTheProductServerOpensAtOnceFromTheHistory) {
    CTempDeviceRoot root;
    CWebTestBed bed(root.Path());
    ASSERT_TRUE(bed.Started());
    ASSERT_TRUE(CreateDeviceFolder(u"Program Files\\Moxel"));
    InstallContentPlatform();
    const std::string strHost = bed.Host();
    const std::u16string strScanned = u"urlto:" + std::u16string(strHost.begin(), strHost.end()) + u"/m/help";
    {
        CHistory history;
        history.m_bEnabled = true;
        std::unique_ptr<CTaggedData> pItem = ClassifyText(strScanned.c_str());
        ASSERT_NE(pItem, nullptr);
        ASSERT_TRUE(history.Add(pItem.get()));
    }
    CHistory reread;
    CTaggedDataList entries;
    reread.CopyEntries(entries);
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_TRUE(entries[0]->IsDirectAction());
    entries[0]->DoAction();
    EXPECT_EQ(CWebTestBed::Opened(bed.m_builtIn, 1), "http://" + strHost + "/m/help");
    SetContentPlatform(nullptr);
}

}  // namespace
