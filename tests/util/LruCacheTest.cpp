/*
 * Exercises a bounded cache of shared values keyed by a 16-byte digest of a path. A test subclass
 * supplies the digests, creates values on a miss and records the values the cache lets go, so the
 * tests can check which entry leaves and when. They cover eviction order, replacement, digests
 * that partly agree, paths without a key, values that outlive their entry, and use from several
 * threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "util/LruCache.h"

namespace {

// Keys are given by the test: the path "name" or "name/prefix" makes a
// digest whose first four bytes are "pfx0" when a prefix is given, so
// digests that agree only there can be made on purpose.
class TestCache : public CLruCache<std::string> {
public:
    explicit TestCache(int capacity) : CLruCache(capacity) {}
    // The cache is emptied here because a base class destructor runs after this class's members
    // are gone and can no longer reach the FreeValue override, which writes to the freed list.
    ~TestCache() override { RemoveAll(); }

    std::unique_ptr<unsigned char[]> MakeKey(const char* path) override {
        if (std::strcmp(path, "nokey") == 0)
            return nullptr;
        std::string text = path;
        if (const char* slash = std::strchr(path, '/'))
            text = "pfx0" + std::string(path, slash - path);
        // Padding with zeros to 16 bytes keeps the copy below within the text. "one/x" gives
        // "pfx0one" and nine zero bytes; a text longer than 16 bytes is cut.
        text.resize(16, '\0');
        auto digest = std::make_unique<unsigned char[]>(16);
        std::memcpy(digest.get(), text.data(), 16);
        return digest;
    }
    Value CreateValue(const char* path) override {
        ++created;
        return std::make_shared<std::string>(std::string("value of ") + path);
    }
    // Called outside the cache's lock, possibly on several threads at once.
    void FreeValue(const Value& value) override {
        std::lock_guard lock(freedLock);
        // A copy of the text is stored, not the shared pointer, so this record does not keep an
        // evicted value alive.
        freed.push_back(*value);
    }

    std::atomic<int> created{0};
    std::mutex freedLock;
    std::vector<std::string> freed;
};

}  // namespace

TEST(LruCacheTest, EvictsTheLeastRecentlyUsedAtCapacity) {
    TestCache cache(2);
    EXPECT_TRUE(cache.Add("A", std::make_shared<std::string>("a")));
    EXPECT_TRUE(cache.Add("B", std::make_shared<std::string>("b")));
    ASSERT_NE(cache.Lookup("A"), nullptr);  // A is now the newest
    EXPECT_TRUE(cache.Add("C", std::make_shared<std::string>("c")));
    EXPECT_EQ(cache.GetCount(), 2);
    EXPECT_EQ(cache.Lookup("B"), nullptr);
    EXPECT_EQ(*cache.Lookup("A"), "a");
    EXPECT_EQ(*cache.Lookup("C"), "c");
    // The lookup of A left B as the least recently used, so adding C to the full cache pushes out
    // B.
    EXPECT_EQ(cache.freed, std::vector<std::string>{"b"});

    // The same key again replaces the entry: no orphan, no eviction.
    cache.Add("C", std::make_shared<std::string>("c2"));
    EXPECT_EQ(cache.GetCount(), 2);
    EXPECT_EQ(*cache.Lookup("C"), "c2");
    EXPECT_EQ(*cache.Lookup("A"), "a");
    EXPECT_EQ(cache.freed, (std::vector<std::string>{"b", "c"}));

    cache.RemoveAll();
    EXPECT_EQ(cache.GetCount(), 0);
    // The lookups above touched C and then A, so A is the newest entry and is released first.
    EXPECT_EQ(cache.freed, (std::vector<std::string>{"b", "c", "a", "c2"})) << "newest first";
}

TEST(LruCacheTest, KeysCompareTheWholeDigest) {
    TestCache cache(10);
    // Both digests start with "pfx0" and differ only from the fifth byte on, so a comparison of
    // the first four bytes would merge the two entries.
    cache.Add("one/x", std::make_shared<std::string>("1"));
    cache.Add("two/x", std::make_shared<std::string>("2"));
    EXPECT_EQ(cache.GetCount(), 2);
    EXPECT_EQ(*cache.Lookup("one/x"), "1");
    EXPECT_EQ(*cache.Lookup("two/x"), "2");
}

TEST(LruCacheTest, GetValueCreatesOnceAndPathsWithoutKeyStayUncached) {
    TestCache cache(3);
    auto first = cache.GetValue("P");
    auto second = cache.GetValue("P");
    EXPECT_EQ(first, second);
    EXPECT_EQ(cache.created, 1);

    EXPECT_FALSE(cache.Add("nokey", std::make_shared<std::string>("x")));
    // Without a key the value is still created and returned, but the count stays at 1, which is
    // the entry for "P".
    auto loose = cache.GetValue("nokey");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(*loose, "value of nokey");
    EXPECT_EQ(cache.GetCount(), 1);
    EXPECT_EQ(cache.Lookup("nokey"), nullptr);
}

TEST(LruCacheTest, AValueHandedOutOutlivesItsEviction) {
    TestCache cache(1);
    auto held = cache.GetValue("held");
    // The weak pointer shows whether the value exists without owning it: it must stay valid after
    // the eviction, while the caller still holds the value, and expire once the caller lets go.
    std::weak_ptr<std::string> watch = held;
    cache.GetValue("other");  // evicts "held"
    EXPECT_EQ(cache.freed, std::vector<std::string>{"value of held"});
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(*held, "value of held");
    held.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(LruCacheTest, ReadersAndWritersOnManyThreadsSeeWholeValues) {
    TestCache cache(4);
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i) {
                // Nine paths compete for four places, so threads keep evicting what others use. As
                // 7 and 9 share no factor, each thread walks through all nine paths, starting at
                // its own number.
                const std::string path = "k" + std::to_string((i * 7 + t) % 9);
                auto v = cache.GetValue(path.c_str());
                if (!v || *v != "value of " + path)
                    bad = true;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_FALSE(bad);
    EXPECT_LE(cache.GetCount(), 4);
}
