// The value tree's container storage: trees outlive the thread that read
// them, change hands and grow, and every block goes back to the heap when
// the last container carved from it is freed. (Run again under the address
// sanitizer, where a block given back too early is a use after free.)
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "json/reader.h"
#include "json/tree_memory.h"
#include "json/value.h"

namespace orvex::json {
namespace {

// Objects of a few members holding small arrays, as a transcript's blocks do.
std::string transcript_text(int blocks) {
  std::string text = "[";
  for (int i = 0; i < blocks; ++i) {
    if (i) text += ',';
    text += R"({"id":"b)" + std::to_string(i) + R"(","tools":[{"name":"read","args":{"line":)" + std::to_string(i) +
            R"(}}],"tags":["a","b"]})";
  }
  return text + "]";
}

TEST(TreeMemory, ATreeReadOnAThreadThatHasEndedStaysWholeAndIsGivenBackWhenFreed) {
  const std::size_t before = tree_blocks_held();
  Value tree;
  std::thread([&] { tree = parse(transcript_text(20000)).value(); }).join();
  // The reading thread has ended; its blocks are held by the tree alone.
  EXPECT_GT(tree_blocks_held(), before + 100);
  const Array& blocks = tree.as_array();
  ASSERT_EQ(blocks.size(), 20000u);
  EXPECT_EQ(blocks[19999]["tools"][0]["args"]["line"].as_uint(), 19999u);
  EXPECT_EQ(blocks[7]["tags"][1].as_string(), "b");

  // A part taken out of the tree keeps its own blocks only.
  Value kept = std::move(tree.as_array()[12345]);
  tree = Value();
  EXPECT_LE(tree_blocks_held(), before + 2);
  EXPECT_EQ(kept["id"].as_string(), "b12345");
  kept = Value();
  EXPECT_EQ(tree_blocks_held(), before);
}

TEST(TreeMemory, ContainersCopiedMovedAndGrownOnOtherThreadsKeepTheirContents) {
  const std::size_t before = tree_blocks_held();
  // Sizes on both sides of the largest container carved from a block.
  for (std::size_t size : {0u, 1u, 100u, 103u, 600u}) {
    SCOPED_TRACE(size);
    Array items;
    Object members;
    for (std::size_t i = 0; i < size; ++i) {
      items.push_back(Value(Array{Value(i), Value("x")}));
      members.set("k" + std::to_string(i), Value(i));
    }
    Value array(std::move(items)), object(std::move(members));
    Value array_copy = array, object_copy = object;
    std::thread([&] {
      // Grown and changed away from the thread that made them.
      array.as_array().push_back(Value(Object{{"last", Value(true)}}));
      object.as_object().set("zz", Value(Array{}));
      array_copy.as_array().erase(array_copy.as_array().begin(), array_copy.as_array().begin() + (size ? 1 : 0));
    }).join();
    ASSERT_EQ(array.as_array().size(), size + 1);
    EXPECT_TRUE(array.as_array().back()["last"].as_bool());
    EXPECT_EQ(object.as_object().size(), size + 1);
    EXPECT_EQ(array_copy.as_array().size(), size ? size - 1 : 0);
    EXPECT_EQ(object_copy.as_object().size(), size);
    if (size > 1) {
      EXPECT_EQ(array.as_array()[size - 1][0].as_uint(), size - 1);
      EXPECT_EQ(array_copy.as_array()[0][0].as_uint(), 1u);
      EXPECT_EQ(object_copy["k1"].as_uint(), 1u);
    }
    // Freed on yet another thread.
    std::thread([&] { array = array_copy = object = object_copy = Value(); }).join();
  }
  // This thread still carves from the block it took; nothing else is held.
  EXPECT_LE(tree_blocks_held(), before + 1);
}

// Made as the thread ends, after the thread has given up its block.
Value g_made_at_thread_end;
struct MakesAtThreadEnd {
  ~MakesAtThreadEnd() { g_made_at_thread_end = Value(Array{Value(1), Value(Array{Value(2)})}); }
};

TEST(TreeMemory, AContainerMadeWhileItsThreadEndsIsKeptAndGivenBack) {
  const std::size_t before = tree_blocks_held();
  std::thread([] {
    // Made first, so destroyed after the thread's block is settled.
    thread_local MakesAtThreadEnd maker;
    (void)maker;
    Value scratch = parse(R"([{"a":[1,2]},{"b":[3]}])").value();
  }).join();
  EXPECT_EQ(g_made_at_thread_end[1][0].as_uint(), 2u);
  g_made_at_thread_end = Value();
  EXPECT_EQ(tree_blocks_held(), before);
}

}  // namespace
}  // namespace orvex::json
