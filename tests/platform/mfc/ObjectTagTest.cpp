/*
 * Pins how graphs of objects pass through CArchive: tags for new and known classes, object
 * indexes, nulls and back-references that restore shared pointers. A few small serialisable
 * classes form the graphs. Streams built by hand are compared with what Store yields, and are read
 * by LoadObject, which turns an archive exception into a plain result. The ObjectTag fixture
 * registers the classes before each test and afterwards expects a live leaf count of zero, so a
 * leaf leaked by a failed read fails the test. The later tests go to the limits: truncation,
 * indexes too big for a short tag, and nesting depth.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/mfc/Document.h"
#include "tests/platform/mfc/ArchiveTestUtil.h"

using namespace mfctest;

// The test classes have external linkage, as real serialisable classes do.
namespace mfctest {

// Counts live leaves, so tests can see that failed reads leave nothing behind.
int g_liveLeaves = 0;

class CTestLeaf : public CObject {
    DECLARE_SERIAL(CTestLeaf)
public:
    // Reading makes a leaf with this constructor and fills it in Serialize, so it has to count as
    // well, or the destructor would drive the count below zero.
    CTestLeaf() { ++g_liveLeaves; }
    CTestLeaf(int value, std::string name) : m_value(value), m_name(std::move(name)) {
        ++g_liveLeaves;
    }
    ~CTestLeaf() override { --g_liveLeaves; }
    // Both branches must handle the value and then the name, as nothing in the stream labels them.
    // A leaf (7, "a") is 07 00 00 00 01 'a'.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << m_value << m_name;
        else
            ar >> m_value >> m_name;
    }
    std::int32_t m_value = 0;
    std::string m_name;
};

// Inherits Serialize, so its body has the same layout as a plain leaf and only the class name in
// the tag tells them apart.
class CTestSpecialLeaf : public CTestLeaf {
    DECLARE_SERIAL(CTestSpecialLeaf)
};

// A node refers to another object it does not own; schema 1.
class CTestNode : public CObject {
    DECLARE_SERIAL(CTestNode)
public:
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << m_value;
            // A peer that the archive has not yet seen is written whole inside this node's body,
            // so a chain of peers nests one level deeper with each node. A peer already seen costs
            // only its index.
            ar.WriteObject(m_peer);
        } else {
            // Taken before the peer is read, since that nested object comes with a class and
            // schema of its own.
            m_loadedSchema = ar.GetObjectSchema();
            ar >> m_value;
            m_peer = ar.ReadObject(nullptr);
        }
    }
    std::int32_t m_value = 0;
    CObject* m_peer = nullptr;
    UINT m_loadedSchema = 0;
};

// Owns its items; the references are back-references into the same stream.
class CTestBox : public CObject {
    DECLARE_SERIAL(CTestBox)
public:
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteCount(static_cast<DWORD>(m_items.size()));
            // Items go before references, so that each reference to an item finds the object
            // already numbered and is written as an index. In the other order the objects would be
            // written whole in the reference list.
            for (const auto& item : m_items)
                ar << item.get();
            ar.WriteCount(static_cast<DWORD>(m_refs.size()));
            for (const CObject* ref : m_refs)
                ar << ref;
        } else {
            DWORD n = ar.ReadCount();
            // Each object takes at least a two-byte tag, so a count that needs more than 2n
            // remaining bytes is refused before the loop starts. The 64-bit factor matters: with
            // 32 bits, 0x80000000 times 2 would wrap to 0 and pass.
            ar.EnsureRemaining(2ull * n, "item list");
            // Each item is handed to the box as soon as it is read, so if a later item throws, the
            // earlier ones are freed with the box. Asking for CObject accepts any class, and null
            // entries too.
            for (DWORD i = 0; i < n; ++i)
                m_items.emplace_back(ar.ReadObject(RUNTIME_CLASS(CObject)));
            n = ar.ReadCount();
            ar.EnsureRemaining(2ull * n, "reference list");
            // These pointers are not owned. Each should name an object that an item, or the box
            // itself, already accounts for.
            for (DWORD i = 0; i < n; ++i)
                m_refs.push_back(ar.ReadObject(nullptr));
        }
    }
    std::vector<std::unique_ptr<CObject>> m_items;
    std::vector<CObject*> m_refs;
};

class CTestAbstract : public CObject {
    DECLARE_SERIAL_ABSTRACT(CTestAbstract)
};

// Run-time class only: neither creatable nor storable.
class CTestPlain : public CObject {
    DECLARE_DYNAMIC(CTestPlain)
};

// The last argument is the schema stored in the class tag. Only CTestNode has 1, so a test can
// tell a schema really read from a default of 0.
IMPLEMENT_SERIAL(CTestLeaf, CObject, 0)
IMPLEMENT_SERIAL(CTestSpecialLeaf, CTestLeaf, 0)
IMPLEMENT_SERIAL(CTestNode, CObject, 1)
IMPLEMENT_SERIAL(CTestBox, CObject, 0)
IMPLEMENT_SERIAL_ABSTRACT(CTestAbstract, CObject, 0)
IMPLEMENT_DYNAMIC(CTestPlain, CObject)

}  // namespace mfctest

namespace {

// Runs before each test, so registering the same class again under its own name must also succeed.
// CTestPlain is left out, and the registry test relies on that.
void RegisterTestClasses() {
    for (const CRuntimeClass* c :
         {RUNTIME_CLASS(CTestLeaf), RUNTIME_CLASS(CTestSpecialLeaf), RUNTIME_CLASS(CTestNode),
          RUNTIME_CLASS(CTestBox), RUNTIME_CLASS(CTestAbstract)})
        ASSERT_TRUE(AfxRegisterClass(c));
}

// Builds the tag that introduces a class: FF FF, the schema, the name length, then the name
// without a terminator. NewClass(1, "CTestNode") gives FF FF 01 00 09 00 and nine letters. The
// high length byte is fixed at 0, so names must stay below 256 characters.
Bytes NewClass(WORD schema, const std::string& name) {
    return Concat({{0xFF, 0xFF, static_cast<BYTE>(schema), static_cast<BYTE>(schema >> 8),
                    static_cast<BYTE>(name.size()), 0x00},
                   Text(name)});
}

// A box holding two leaves, a null and a node, then references to the first
// leaf, the node, null and the box itself. Indexes: 1 class CTestBox, 2 the
// box, 3 class CTestLeaf, 4 and 5 the leaves, 6 class CTestNode, 7 the node.
const Bytes kGraph = Concat({
    NewClass(0, "CTestBox"),
    {0x04, 0x00},  // four items
    NewClass(0, "CTestLeaf"),
    {0x07, 0x00, 0x00, 0x00, 0x01, 'a'},  // leaf (7, "a")
    {0x03, 0x80},
    {0x08, 0x00, 0x00, 0x00, 0x00},  // seen class, leaf (8, "")
    {0x00, 0x00},                    // null
    NewClass(1, "CTestNode"),
    {0x05, 0x00, 0x00, 0x00},                          // node 5
    {0x04, 0x00},                                      //   peer: first leaf
    {0x04, 0x00},                                      // four references
    {0x04, 0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x00},  // leaf, node, null, box
});

struct LoadResult {
    // -1 means that nothing was thrown.
    int cause = -1;
    std::string reason;
    std::unique_ptr<CObject> object;
};

LoadResult LoadObject(const Bytes& bytes, const CRuntimeClass* requested) {
    LoadResult result;
    try {
        // The result takes the object only after ReadObject returns, so after an exception it
        // stays null.
        Load(bytes, [&](CArchive& ar) { result.object.reset(ar.ReadObject(requested)); });
    } catch (const CArchiveException& e) {
        result.cause = e.m_cause;
        result.reason = e.m_strReason;
    }
    return result;
}

class ObjectTag : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestClasses();
        // Starts each test from zero, so that a leak in one test does not fail the next.
        g_liveLeaves = 0;
    }
    // Runs after the test body has ended, when its local owners have already freed their objects.
    void TearDown() override { EXPECT_EQ(g_liveLeaves, 0); }
};

}  // namespace

TEST_F(ObjectTag, RegistryFindsClassesByExactName) {
    EXPECT_EQ(CRuntimeClass::FromName("CTestLeaf"), RUNTIME_CLASS(CTestLeaf));
    EXPECT_EQ(CRuntimeClass::FromName("ctestleaf"), nullptr);
    // The class exists but was not registered, so looking it up by name finds nothing.
    EXPECT_EQ(CRuntimeClass::FromName("CTestPlain"), nullptr);

    // Another class under a taken name is refused and the first one kept.
    static const CRuntimeClass impostor = {"CTestLeaf", 0, 0, nullptr, nullptr};
    EXPECT_FALSE(AfxRegisterClass(&impostor));
    EXPECT_EQ(CRuntimeClass::FromName("CTestLeaf"), RUNTIME_CLASS(CTestLeaf));

    // The caller owns the object made by name, hence the unique_ptr.
    std::unique_ptr<CObject> made(CRuntimeClass::CreateObject("CTestSpecialLeaf"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(CTestSpecialLeaf));
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CTestLeaf)));
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(made->IsKindOf(RUNTIME_CLASS(CTestNode)));
    EXPECT_NE(DYNAMIC_DOWNCAST(CTestLeaf, made.get()), nullptr);
    EXPECT_EQ(DYNAMIC_DOWNCAST(CTestNode, made.get()), nullptr);
    // An abstract class can be registered, yet creating it gives null.
    EXPECT_EQ(RUNTIME_CLASS(CTestAbstract)->CreateObject(), nullptr);

    CDocument doc;
    EXPECT_TRUE(doc.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(doc.IsSerializable());
}

TEST_F(ObjectTag, GraphIsWrittenWithTagsAndBackReferences) {
    CTestBox box;
    auto* leaf1 = new CTestLeaf(7, "a");
    auto* node = new CTestNode;
    node->m_value = 5;
    // The node comes after this leaf in the box, so the peer is written as a back-reference and
    // not as a second copy. The box owns the leaf, and the node only points to it.
    node->m_peer = leaf1;
    box.m_items.emplace_back(leaf1);
    box.m_items.emplace_back(new CTestLeaf(8, ""));
    box.m_items.emplace_back(nullptr);
    box.m_items.emplace_back(node);
    // The box refers to itself. That works because an object gets its index before its body is
    // written, so the entry is index 2.
    box.m_refs = {leaf1, node, nullptr, &box};

    // The first leaf introduces its class as index 3, so the second needs only the tag 0x8003, the
    // class bit plus that index. The node's peer is 4, and the references come out as 4, 7, 0 and
    // 2.
    EXPECT_EQ(Store([&](CArchive& ar) { ar << &box; }), kGraph);
}

TEST_F(ObjectTag, GraphReadsBackWithTheSamePointers) {
    LoadResult r = LoadObject(kGraph, RUNTIME_CLASS(CTestBox));
    ASSERT_EQ(r.cause, -1) << r.reason;
    // The cast holds because LoadObject asked for CTestBox, and a stream with another class would
    // have ended with a cause.
    auto* box = static_cast<CTestBox*>(r.object.get());
    ASSERT_EQ(box->m_items.size(), 4u);
    auto* leaf1 = DYNAMIC_DOWNCAST(CTestLeaf, box->m_items[0].get());
    auto* leaf2 = DYNAMIC_DOWNCAST(CTestLeaf, box->m_items[1].get());
    auto* node = DYNAMIC_DOWNCAST(CTestNode, box->m_items[3].get());
    ASSERT_TRUE(leaf1 && leaf2 && node);
    EXPECT_EQ(leaf1->m_value, 7);
    EXPECT_EQ(leaf1->m_name, "a");
    EXPECT_EQ(leaf2->m_value, 8);
    EXPECT_EQ(box->m_items[2], nullptr);
    EXPECT_EQ(node->m_value, 5);
    EXPECT_EQ(node->m_loadedSchema, 1u);
    EXPECT_EQ(node->m_peer, leaf1);
    // Comparing addresses shows that references lead to the objects already read, not to copies.
    // The last entry is the box, which must be known to the archive before its own Serialize runs.
    EXPECT_EQ(box->m_refs, (std::vector<CObject*>{leaf1, node, nullptr, box}));
}

TEST_F(ObjectTag, TypedReadOperatorChecksTheClass) {
    // The body is the value 2 and an empty name. The class takes index 1 and the object index 2.
    Bytes leaf = Concat({NewClass(0, "CTestSpecialLeaf"), {0x02, 0x00, 0x00, 0x00, 0x00}});
    Load(leaf, [](CArchive& ar) {
        CTestLeaf* p = nullptr;
        ar >> p;  // a derived class is accepted
        std::unique_ptr<CTestLeaf> owned(p);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_value, 2);
    });
    EXPECT_EQ(LoadObject(leaf, RUNTIME_CLASS(CTestNode)).cause, CArchiveException::badClass);
    // The check also applies to a back-reference.
    Bytes twice = Concat({leaf, {0x02, 0x00}});
    Load(twice, [](CArchive& ar) {
        std::unique_ptr<CObject> first(ar.ReadObject(RUNTIME_CLASS(CTestLeaf)));
        try {
            // The tag 02 00 leads to the leaf read just before, which is not a CTestNode. The
            // refusal must not free it, because first still owns it.
            ar.ReadObject(RUNTIME_CLASS(CTestNode));
            ADD_FAILURE() << "no exception";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badClass);
        }
    });
}

TEST_F(ObjectTag, BadStreamsAreRejectedWithCauseAndReason) {
    struct Case {
        const char* name;
        Bytes stream;
        int cause;
        const char* reasonPart;
    };
    const Bytes leafBody = {0x01, 0x00, 0x00, 0x00, 0x00};
    // The last two cases read a good leaf first, which makes index 1 a class and index 2 an
    // object, and then use each as the other kind. 0x8009 is the class bit with index 9. FF 7F
    // announces a 32-bit tag, here 0x00010000, hence 65536 in the reason.
    const Case cases[] = {
        {"unknown class", Concat({NewClass(0, "CNoSuchThing"), leafBody}),
         CArchiveException::badClass, "CNoSuchThing"},
        {"class name too long", Concat({NewClass(0, std::string(64, 'C')), leafBody}),
         CArchiveException::badClass, "64"},
        {"wrong schema", Concat({NewClass(0, "CTestNode"), {0, 0, 0, 0, 0, 0}}),
         CArchiveException::badSchema, "CTestNode"},
        {"abstract class", NewClass(0, "CTestAbstract"), CArchiveException::badClass,
         "CTestAbstract"},
        {"back-reference to undefined index", {0x05, 0x00}, CArchiveException::badIndex, "5"},
        {"class tag to undefined index", {0x09, 0x80}, CArchiveException::badIndex, "9"},
        {"class tag zero", {0x00, 0x80}, CArchiveException::badIndex, "0"},
        {"big back-reference to undefined index",
         {0xFF, 0x7F, 0x00, 0x00, 0x01, 0x00},
         CArchiveException::badIndex,
         "65536"},
        {"back-reference to a class", Concat({NewClass(0, "CTestLeaf"), leafBody, {0x01, 0x00}}),
         CArchiveException::badIndex, "class"},
        {"class tag at an object", Concat({NewClass(0, "CTestLeaf"), leafBody, {0x02, 0x80}}),
         CArchiveException::badIndex, "object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int cause = -1;
        std::string reason;
        try {
            // Declared inside the try block, so that unwinding frees the objects read so far
            // before the handler runs.
            std::vector<std::unique_ptr<CObject>> read;
            Load(c.stream, [&](CArchive& ar) {
                // Read until the stream throws, owning each new object once.
                for (int i = 0; i < 3; ++i) {
                    // A back-reference returns an object that is already in the list, and storing
                    // it twice would delete it twice. The bad tag comes at the latest on the
                    // second read, so three rounds are enough.
                    CObject* p = ar.ReadObject(nullptr);
                    bool seen = false;
                    for (const auto& q : read)
                        seen = seen || q.get() == p;
                    if (!seen)
                        read.emplace_back(p);
                }
            });
        } catch (const CArchiveException& e) {
            cause = e.m_cause;
            reason = e.m_strReason;
        }
        // The cause is still -1 if no read threw, which fails here for each case.
        EXPECT_EQ(cause, c.cause);
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
    }
}

TEST_F(ObjectTag, ClassesOutsideTheLoadableListAreRefusedAndFreed) {
    // CTestNode is left out, so the box and both leaves are read and the refusal comes at the
    // fourth item.
    const std::vector<const CRuntimeClass*> boxAndLeaves = {RUNTIME_CLASS(CTestBox),
                                                            RUNTIME_CLASS(CTestLeaf)};
    int cause = -1;
    std::string reason;
    try {
        Load(kGraph, [&](CArchive& ar) {
            // The archive receives the address of the list, which is therefore declared outside
            // Load and outlives the reading.
            ar.SetLoadableClasses(&boxAndLeaves);
            delete ar.ReadObject(nullptr);
        });
    } catch (const CArchiveException& e) {
        cause = e.m_cause;
        reason = e.m_strReason;
    }
    EXPECT_EQ(cause, CArchiveException::badClass);
    EXPECT_NE(reason.find("CTestNode"), std::string::npos) << reason;
    // The leaves read before the refusal went with the box (see TearDown).
}

TEST_F(ObjectTag, TruncationAtEveryByteIsEndOfFile) {
    // Cuts the 77-byte graph at each length from 0 to 76. A cut may fall inside a tag, a name, a
    // count or a body, and the cause must be the same everywhere.
    for (std::size_t n = 0; n < kGraph.size(); ++n) {
        SCOPED_TRACE(n);
        Bytes cut(kGraph.begin(), kGraph.begin() + n);
        LoadResult r = LoadObject(cut, RUNTIME_CLASS(CTestBox));
        EXPECT_EQ(r.cause, CArchiveException::endOfFile) << r.reason;
        EXPECT_EQ(r.object, nullptr);
        // Checked for each cut, so that a leaked leaf is reported with the length that caused it.
        EXPECT_EQ(g_liveLeaves, 0);
    }
}

TEST_F(ObjectTag, IndexesPast0x7FFEUseTheBigTag) {
    // Indexes: 1 class CTestBox, 2 box, 3 class CTestLeaf, 4..0x7FFF leaves,
    // 0x8000 class CTestNode, 0x8001 and 0x8002 nodes.
    const DWORD leafCount = 0x7FFC;
    CTestBox box;
    for (DWORD i = 0; i < leafCount; ++i)
        box.m_items.emplace_back(new CTestLeaf(static_cast<int>(i), ""));
    box.m_items.emplace_back(new CTestNode);
    box.m_items.emplace_back(new CTestNode);
    CObject* firstLeaf = box.m_items[0].get();
    // An item's position in the box is its index less 4, because the first class, the box and the
    // leaf class take the indexes 1 to 3.
    CObject* leaf7FFE = box.m_items[0x7FFE - 4].get();
    CObject* leaf7FFF = box.m_items[0x7FFF - 4].get();
    CObject* lastNode = box.m_items.back().get();
    box.m_refs = {firstLeaf, leaf7FFE, leaf7FFF, lastNode};

    Bytes bytes = Store([&](CArchive& ar) { ar << &box; });
    // Only the end of the stream is compared, as the leaves before it are covered by the smaller
    // graph. Short tags stop at 0x7FFE because 0x7FFF is the escape to 32 bits. In the big form
    // the class bit moves to the top, so class 0x8000 becomes 0x80008000, stored as 00 80 00 80.
    const Bytes tail = Concat({
        NewClass(1, "CTestNode"),
        {0, 0, 0, 0, 0, 0},                    // first node, new class at 0x8000
        {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x80},  // big class tag 0x80008000
        {0, 0, 0, 0, 0, 0},                    // second node
        {0x04, 0x00},                          // four references
        {0x04, 0x00},                          // index 4
        {0xFE, 0x7F},                          // index 0x7FFE: still short
        {0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00},  // index 0x7FFF: big form
        {0xFF, 0x7F, 0x02, 0x80, 0x00, 0x00},  // index 0x8002
    });
    ASSERT_GT(bytes.size(), tail.size());
    EXPECT_EQ(Bytes(bytes.end() - tail.size(), bytes.end()), tail);

    LoadResult r = LoadObject(bytes, RUNTIME_CLASS(CTestBox));
    ASSERT_EQ(r.cause, -1) << r.reason;
    auto* back = static_cast<CTestBox*>(r.object.get());
    ASSERT_EQ(back->m_items.size(), box.m_items.size());
    // Each leaf stores its own position as its value, so index 0x7FFF must lead to 0x7FFB.
    EXPECT_EQ(static_cast<CTestLeaf*>(back->m_items[0x7FFF - 4].get())->m_value, 0x7FFF - 4);
    EXPECT_EQ(back->m_items.back()->GetRuntimeClass(), RUNTIME_CLASS(CTestNode));
    EXPECT_EQ(back->m_refs,
              (std::vector<CObject*>{back->m_items[0].get(), back->m_items[0x7FFE - 4].get(),
                                     back->m_items[0x7FFF - 4].get(), back->m_items.back().get()}));
}

namespace {

// n nodes, each the peer of the one before, so each is read inside the body
// of the one before; the last has no peer.
Bytes NodeChain(int n) {
    // Two nodes give the class tag, 00 00 00 00, then 01 80 and 01 00 00 00, and at the end 00 00.
    // Only the innermost node has a null peer, since the other bodies end with the next node
    // itself. Values fill two bytes, so n may go up to 65536.
    Bytes out = NewClass(1, "CTestNode");
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out.insert(out.end(), {0x01, 0x80});  // class index 1, seen before
        out.insert(out.end(), {static_cast<BYTE>(i), static_cast<BYTE>(i >> 8), 0, 0});
    }
    out.insert(out.end(), {0x00, 0x00});
    return out;
}

}  // namespace

TEST_F(ObjectTag, ObjectsNestedBeyondTheDepthLimitAreRefused) {
    const int limit = static_cast<int>(CArchive::nMaxObjectDepth);
    // At the limit the chain reads back whole and writes the same bytes.
    LoadResult r = LoadObject(NodeChain(limit), RUNTIME_CLASS(CTestNode));
    ASSERT_EQ(r.cause, -1) << r.reason;
    std::vector<std::unique_ptr<CObject>> chain;
    // Nodes do not free their peers, so the walk gives each node an owner. The result must release
    // the first node beforehand, or it would be deleted twice.
    for (CObject* p = r.object.release(); p != nullptr; p = static_cast<CTestNode*>(p)->m_peer)
        chain.emplace_back(p);
    ASSERT_EQ(chain.size(), static_cast<std::size_t>(limit));
    EXPECT_EQ(static_cast<CTestNode*>(chain.back().get())->m_value, limit - 1);
    // Storing the outermost node writes the whole chain, since each peer is still unseen and goes
    // inside the node before it.
    EXPECT_EQ(Store([&](CArchive& ar) { ar << chain.front().get(); }), NodeChain(limit));

    // One deeper: the archive's exception, before the stack can run out.
    LoadResult deep = LoadObject(NodeChain(limit + 1), RUNTIME_CLASS(CTestNode));
    // The cause is genericException, which tells too much nesting apart from a broken tag or a
    // short stream.
    EXPECT_EQ(deep.cause, CArchiveException::genericException);
    EXPECT_NE(deep.reason.find("nested"), std::string::npos) << deep.reason;
    EXPECT_EQ(deep.object, nullptr);

    // Nor is such a chain written, so a saved file always reads back; the
    // refusal leaves the archive's depth as it was, so a chain at the limit
    // still writes after it.
    auto extra = std::make_unique<CTestNode>();
    // Putting one node before a chain at the limit makes it one level too deep.
    extra->m_peer = chain.front().get();
    // The second write needs a separate chain. The refused write may already have numbered nodes
    // of the first one in this archive, and a back-reference to them would not nest at all.
    LoadResult again = LoadObject(NodeChain(limit), RUNTIME_CLASS(CTestNode));
    ASSERT_EQ(again.cause, -1) << again.reason;
    std::vector<std::unique_ptr<CObject>> second;
    for (CObject* p = again.object.release(); p != nullptr; p = static_cast<CTestNode*>(p)->m_peer)
        second.emplace_back(p);
    bool refused = false;
    Store([&](CArchive& ar) {
        // Caught inside the function, so that the same archive can go on to the next store. The
        // bytes that Store returns are not used.
        try {
            ar << extra.get();
        } catch (const CArchiveException& e) {
            refused = e.m_cause == CArchiveException::genericException;
        }
        EXPECT_NO_THROW(ar << second.front().get());
    });
    EXPECT_TRUE(refused);
}

TEST_F(ObjectTag, StoringAnObjectWithoutSerialClassIsRefused) {
    CTestPlain plain;
    try {
        // CTestPlain has run-time class information but no serial support. The refusal must give
        // badClass and name the class, so that the caller can see which object could not be
        // stored.
        Store([&](CArchive& ar) { ar << &plain; });
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badClass);
        EXPECT_NE(e.m_strReason.find("CTestPlain"), std::string::npos);
    }
}

TEST_F(ObjectTag, ArchiveCarriesItsDocument) {
    CDocument doc;
    CMemFile file;
    // Declared after the document and the file, so the archive is destroyed first, while both
    // still exist.
    CArchive ar(&file, CArchive::store);
    EXPECT_EQ(ar.m_pDocument, nullptr);
    // The document pointer is null until the caller sets it, and the archive then gives back the
    // same address. Serialize functions can reach the document through it.
    ar.m_pDocument = &doc;
    EXPECT_EQ(ar.m_pDocument, &doc);
    EXPECT_EQ(ar.GetFile(), &file);
}
