// The topics of the template's items; a topic outside 0..255 adds nothing.
TByteSet TopicSet();
