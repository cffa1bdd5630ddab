// What the requests of a run cost with libcurl and nothing else: for each site a handle
// of its own with a cookie jar, three small requests (where the program logs in and
// reads the column's edit page) and then one POST per article with a form of about the
// article's size. Sites start on the program's own schedule (one every 100 ms, the next
// one at once when a place frees up after that, at most `parallel` at work), each on one
// of `parallel` threads made beforehand. No article is read, segmented or built and no
// row is written, so the whole-process benchmark can set the program's CPU per article
// against this floor.
//
//   curl_floor <articles-per-site> <parallel> <gbk-form-file> <utf8-form-file> <domain>...
//
// Site i sends the GBK form when i is even, the UTF-8 one when it is odd (the benchmark's
// sites alternate between its two back ends the same way). Prints the number of answers
// with status 200 and exits 0 when every request got one.

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/curl_support.h"
#include "platform/file_system.h"

namespace {

size_t keep(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

bool request(CURL* h, const std::string& address, const std::string* body, curl_slist* headers) {
    std::string answer;
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    if (body) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    long status = 0;
    return curl_easy_perform(h) == CURLE_OK && curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
           status == 200;
}

// The requests of one site; the number that got an answer with status 200.
int site(const std::string& domain, const std::string& form, int articles) {
    CURL* h = curl_easy_init();
    if (!h) return 0;
    const std::string admin = "http://" + domain + "/e/admin/";
    curl_slist* headers = curl_slist_append(nullptr, ("Referer: " + admin + "ecmsinfo.php").c_str());
    headers = curl_slist_append(headers, (std::string("User-Agent: ") + vesk::http::kUserAgent).c_str());
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &keep);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 30000L);
    const std::string login = "enews=login&username=u0&password=secret&equestion=0&eanswer=&adminwindow=0&imageField=+";
    int ok = request(h, admin + "ecmsadmin.php", &login, headers) ? 1 : 0;
    ok += request(h, admin + "admin.php", nullptr, headers) ? 1 : 0;
    ok += request(h, admin + "AddClass.php?classid=2&enews=EditClass", nullptr, headers) ? 1 : 0;
    for (int a = 0; a < articles; ++a) ok += request(h, admin + "ecmsinfo.php", &form, headers) ? 1 : 0;
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: curl_floor <articles-per-site> <parallel> <gbk-form> <utf8-form> <domain>...\n");
        return 2;
    }
    const int articles = std::atoi(argv[1]);
    const int parallel = std::max(1, std::atoi(argv[2]));
    std::string forms[2];
    if (!vesk::fs::readFile(std::string_view(argv[3]), forms[0]) || !vesk::fs::readFile(std::string_view(argv[4]), forms[1]))
        return 2;
    const std::vector<std::string> domains(argv + 5, argv + argc);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::mutex mutex;
    std::condition_variable work;   // a site handed out, or the end
    std::condition_variable freed;  // a site done
    size_t handedOut = 0;  // sites given to the workers
    size_t started = 0;    // sites a worker has taken
    bool done = false;     // every site handed out
    int running = 0;
    std::atomic<long long> answered{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < parallel; ++w)
        workers.emplace_back([&] {
            std::unique_lock lock(mutex);
            for (;;) {
                work.wait(lock, [&] { return started < handedOut || done; });
                if (started == handedOut) return;
                const size_t i = started++;
                lock.unlock();
                answered += site(domains[i], forms[i % 2], articles);
                lock.lock();
                --running;
                freed.notify_one();
            }
        });
    for (size_t i = 0; i < domains.size(); ++i) {
        {
            std::lock_guard lock(mutex);
            ++running;
            ++handedOut;
        }
        work.notify_one();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::unique_lock lock(mutex);
        freed.wait(lock, [&] { return running < parallel; });
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    work.notify_all();
    for (std::thread& t : workers) t.join();
    curl_global_cleanup();
    const long long wanted = static_cast<long long>(domains.size()) * (3 + articles);
    std::printf("answered %lld of %lld\n", answered.load(), wanted);
    return answered.load() == wanted ? 0 : 1;
}
