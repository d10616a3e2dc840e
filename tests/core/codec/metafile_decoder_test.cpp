/*
 * Saves the elements that a decoder offers as metaData into a metafile and checks the file and the
 * elements in memory. The answers for isMeta and metaData are set before the codec is created, and
 * saveDecoder then asks it for them.
 */
#include <filesystem>

#include "core/codec/decode_pipe.h"
#include "core/xml/metafile.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/values.h"

namespace {

class SaveDecoder : public EngineTest {
 protected:
  int save(const Any& isMeta, const Any& metaData) {
    control().answer("testdec", "isMeta", isMeta);
    control().answer("testdec", "metaData", metaData);
    return metafile.saveDecoder(createCodec<OvDecodePipe>("testdec").get(), path);
  }

  const std::string path = dir / "saved.qlx";
  OvMetafile metafile;
};

TEST_F(SaveDecoder, AppendsTheDecodersElements) {
  metafile.addElement("First", AnyDict());
  // metaData is a flat list of names, each followed by its dictionary. Two such pairs join the
  // element added before, which makes three.
  ASSERT_EQ(save(1, AnyVector("Second", AnyDict("a", 1), "Third", AnyDict())), OV_OK);
  const OvMetafile read(path);
  EXPECT_EQ(read.nrElements(), 3);
  EXPECT_EQ(read.element(1).asDict(), AnyDict("__class__", "Second", "a", 1));
}

TEST_F(SaveDecoder, WritesNothingWithoutUsableMetaData) {
  // The last list has a good pair before the 7 that is no name. The count of 0 at the end shows
  // that no pair is added unless the whole list is valid.
  for (const Any& metaData : AnyVector(Any(), AnyVector(), AnyVector("Good", AnyDict(), 7, AnyDict()))) {
    EXPECT_EQ(save(1, metaData), OV_ERR_FAILED);
    EXPECT_STREQ(metafile.errorDesc(), "Decoder testdec doesn't provide valid 'metaData' parameter");
  }
  EXPECT_ASSERTION(save(0, AnyVector("Good", AnyDict())));
  EXPECT_ASSERTION(save(1, AnyVector("Good", AnyDict(), "Odd")));
  EXPECT_EQ(metafile.nrElements(), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
