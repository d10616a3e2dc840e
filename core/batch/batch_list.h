#pragma once

#include "core/base/export.h"
#include "core/batch/task_state.h"
#include "core/value/any_vector.h"

/// A list of the dictionaries of saved tasks; whatever dictionary is stored in it becomes an OvTaskState.
class OV_API OvTaskStateList : public OvRecord<OvTaskStateList, AnyVector> {
 public:
  OvTaskStateList() = default;

 protected:
  friend OvRecord;

  OvTaskStateList(RecordContents contents, AnyVector tasks) : OvRecord(contents, std::move(tasks)) {}
  static void _adoptPlace(std::string_view, Any& element) { placeRecord<OvTaskState>(element); }
};

/// A queue of saved tasks for OvBatchProcessor, and its file. Copies are deep. One thread uses a list at a time.
///
/// Where nothing else is said, the index of a task that is not in the list is a broken precondition.
class OV_API OvBatchList {
 public:
  int size() const { return _tasks.size(); }
  bool empty() const { return _tasks.empty(); }
  void clear() { _tasks.clear(); }
  void swap(OvBatchList& other) { _tasks.swap(other._tasks); }

  OvTaskState& at(int task);
  const OvTaskState& at(int task) const;
  OvTaskState& operator[](int task) { return at(task); }
  const OvTaskState& operator[](int task) const { return at(task); }
  OvTaskState& front() { return at(0); }
  const OvTaskState& front() const { return at(0); }
  OvTaskState& back() { return at(size() - 1); }
  const OvTaskState& back() const { return at(size() - 1); }

  /// Appends a copy.
  int append(const OvTaskState& state);
  /// Ignores an index out of range.
  void remove(int task) { _tasks.remove(task); }
  /// Exchanges the task with the one `delta` places further on; false when either is not in the list.
  bool moveTask(int task, int delta);
  bool moveTaskUp(int task) { return moveTask(task, -1); }
  bool moveTaskDown(int task) { return moveTask(task, 1); }

  // Names are compared as values: neither as paths, nor narrow with wide.
  /// Whether a task other than `except` writes that file.
  bool hasOutputFile(const Any& name, int except = -1) const;
  /// The last task that writes that file, or -1.
  int findByOutputFile(const Any& name) const;

  void setTaskEnabled(int task, bool enabled) { at(task).setEnabled(enabled); }
  bool isTaskEnabled(int task) const { return at(task).isEnabled(); }
  void setSegmentEnabled(int task, int segment, bool enabled) { at(task).setSegmentEnabled(segment, enabled); }
  bool isSegmentEnabled(int task, int segment) const { return at(task).isSegmentEnabled(segment); }
  void removeSegment(int task, int segment) { at(task).removeSegment(segment); }

  // Saving and loading. After a failure the list, and the file, are as they were.

  /// Sets the entry "taskList".
  void store(AnyDict& dict) const { dict.set("taskList", _tasks); }
  /// OV_ERR_FAILED unless "taskList" is a list of dictionaries whose input files all have a name in text, by which the
  /// segments find them; OV_ERR_INVALID_VALUE when a task's audio has more
  /// channels than an output can hold, or fewer than one.
  int restore(const AnyDict& dict);
  /// OV_ERR_FILE_WRITE when the file cannot be written.
  int save(const Any& path) const;
  /// Gives the tasks substitutes for encoders that are no longer registered, where there are any. OV_ERR_FILE_READ when
  /// the file cannot be read or parsed, OV_ERR_FAILED when it is not a batch list or one of the old format, and the
  /// errors of `restore`.
  ///
  /// A task may hold a command that is run after it: load only files that you would trust to run a program.
  int load(const Any& path);

 private:
  int _importV1(const AnyDict& dict);
  int _importV2(const AnyDict& dict);

  OvTaskStateList _tasks;
};
