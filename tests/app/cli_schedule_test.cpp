// The scheduled task without a window, as an operator leaves it running.

#include "cli_fixture.h"

namespace vesk {
namespace {

TEST_F(CliTest, ScheduleFiresARunAndStopsOnASignalThroughItsSummary) {
    writeConfig(200, 50);
    dir.write(GbkToUtf8("时间点.计划任务"), "12:00:01||0||假\r\n12:00:02||0||真\r\n");
    // The clock starts two seconds before the time point.
    const Child c = startCli({"schedule", "--config", configPath, "--clock-from", "12:00:00"}, dir);
    ASSERT_TRUE(waitUntil([&] { return backend->articles().size() >= 2; }, 20)) << out() << err();
    kill(c.pid, SIGTERM);
    EXPECT_EQ(waitFor(c), 0) << err();
    const std::string text = out();
    EXPECT_NE(text.find(GbkToUtf8("\t全局\t时间点已到，开始更新：12:00:02\n")), std::string::npos) << text;
    EXPECT_EQ(text.find(GbkToUtf8("12:00:01")), std::string::npos) << "an unticked point";
    EXPECT_NE(text.find(GbkToUtf8("\t全局\t已强制全部停止更新\n")), std::string::npos) << text;
    EXPECT_NE(text.find(GbkToUtf8("\t全局\t总更新了 ")), std::string::npos) << text;
    EXPECT_EQ(text.find(GbkToUtf8("更新完成！")), std::string::npos) << "a scheduled run ends quietly";
    EXPECT_LT(backend->articles().size(), 200u);
    // What the run learned is kept, as after `run`.
    EXPECT_NE(config().find("目录日期=2|Y-m-d┊*┊"), std::string::npos);
}

} // namespace
} // namespace vesk
