// The scheduled task without a window, as an operator leaves it running.

#include "cli_fixture.h"

namespace vesk {
namespace {

// The file as the window writes it, and as an editor may leave it (UTF-8, LF line
// ends): read as what it is, said on standard error, the unticked point never firing.
TEST_F(CliTest, ScheduleFiresARunAndStopsOnASignalThroughItsSummary) {
    const std::string points = "12:00:01||0||假\r\n12:00:02||0||真\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        const char* found;
    };
    const Case cases[] = {
        {"AsTheWindowWritesIt", points, nullptr},
        {"Utf8WithLineFeeds", GbkToUtf8(ReplaceAll(points, "\r\n", "\n")), "UTF-8 编码、LF 换行"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        backend->clearRecords();
        writeConfig(200, 50);
        const std::size_t before = backend->articles().size();
        dir.write(GbkToUtf8("时间点.计划任务"), k.bytes);
        // The clock starts two seconds before the time point.
        const Child c = startCli({"schedule", "--config", configPath, "--clock-from", "12:00:00"}, dir);
        const bool posted = waitUntil([&] { return backend->articles().size() >= before + 2; }, 20);
        kill(c.pid, SIGTERM);
        EXPECT_EQ(waitFor(c), 0) << err();
        ASSERT_TRUE(posted) << out() << err();
        const std::string text = out();
        EXPECT_NE(text.find(GbkToUtf8("\t全局\t时间点已到，开始更新：12:00:02\n")), std::string::npos) << text;
        EXPECT_EQ(text.find(GbkToUtf8("12:00:01")), std::string::npos) << "an unticked point";
        EXPECT_NE(text.find(GbkToUtf8("\t全局\t已强制全部停止更新\n")), std::string::npos) << text;
        EXPECT_NE(text.find(GbkToUtf8("\t全局\t总更新了 ")), std::string::npos) << text;
        EXPECT_EQ(text.find(GbkToUtf8("更新完成！")), std::string::npos) << "a scheduled run ends quietly";
        EXPECT_LT(backend->articles().size(), before + 200);
        // What the run learned is kept, as after `run`.
        EXPECT_NE(config().find("目录日期=2|Y-m-d┊*┊"), std::string::npos);
        const std::string note = k.found ? std::string("时间点文件为 ") + k.found + "，已按此读入：" : "";
        EXPECT_EQ(err().find(GbkToUtf8(k.found ? note : "时间点文件为 ")) != std::string::npos, k.found != nullptr)
            << err();
    }
}

} // namespace
} // namespace vesk
