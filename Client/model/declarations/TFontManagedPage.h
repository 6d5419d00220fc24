// The view's font (size 8 at creation) and its text colour (0, black), owned by the page.
QFont& GetFont();
qint32 GetFontColor() const {
    return fontColor_;
}
void SetFontColor(qint32 color) {
    fontColor_ = color;
}

protected:
void completeCreate() override;

private:
std::shared_ptr<QFont> font_;
qint32 fontColor_ = 0;
