// Whether the object is in one of the configuration's object lists (by member number).
bool ListIncludes(int member, const osys::Object* object);

private:
std::shared_ptr<UserConfigListIndex> listIndex_;
