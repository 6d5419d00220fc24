// The picture of the status: the drawing's own copy, or none. Writing a picture copies it; writing
// none frees the drawing's copy. The picture read stays the drawing's.
const QImage* GetBitmap() const {
    return bitmap_.get();
}
void SetBitmap(const QImage* picture);

protected:
void completeCreate() override;

private:
std::shared_ptr<QImage> bitmap_;
