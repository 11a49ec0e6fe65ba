#pragma once

namespace mivora {

// What a local store does about a damaged database file that its opening checks could not
// see: once a statement answers SQLite's "corrupt" or "not a database", the store starts
// afresh the way its opening treats a damaged file (the records store sets the file aside,
// the activity timeline and the file index delete theirs); `SQLiteDatabase::isDamage` tells
// which failures say so. Once per store and run: a fresh file damaged again in the same run
// keeps failing like any failed statement, rather than being replaced over and over. Not
// thread-safe; its store's lock guards it.
class DamageRecovery {
 public:
  // Takes the store's one fresh start of this run: true the first time, false ever after.
  bool takeFreshStart();

 private:
  bool freshStartTaken_ = false;
};

}  // namespace mivora
