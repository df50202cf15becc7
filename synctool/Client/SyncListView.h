// The two lists the POI service client fills: the category choice and the table list with its
// check boxes and icons. The main dialog implements them over its controls; tests use
// RecordingListView, which keeps what a user would see.
#pragma once

#include <string>
#include <vector>

class CategoryListView {
public:
    virtual ~CategoryListView() = default;
    virtual void SetCategoryRedraw(bool on) = 0;
    virtual void ClearCategories() = 0;
    virtual void AddCategory(const std::string& text) = 0;
    virtual void SelectCategory(int index) = 0;
    // The text of an item ("" when there is none).
    virtual std::string CategoryText(int index) const = 0;
};

// An icon as the table list gets it: its file and size.
struct TableIcon {
    std::string path;
    int width = 0;
    int height = 0;
};

class TableListView {
public:
    virtual ~TableListView() = default;
    virtual void SetTableRedraw(bool on) = 0;
    virtual void ClearTables() = 0;
    // A new, empty image list (22 by 22 pixels).
    virtual void ResetImages() = 0;
    // Adds an icon (magenta transparent); returns its image index.
    virtual int AddImage(const TableIcon& icon) = 0;
    virtual void InsertTable(int position, const std::string& text, int image, bool ticked) = 0;
    virtual int TableCount() const = 0;
    virtual std::string TableText(int index) const = 0;
    virtual bool TableTicked(int index) const = 0;
    virtual void SetTableTicked(int index, bool ticked) = 0;
    // Column width to its contents and the main window brought to the front.
    virtual void FitTableColumn() = 0;
};

class RecordingListView : public CategoryListView, public TableListView {
public:
    struct Row {
        std::string text;
        int image = 0;
        bool ticked = false;
    };
    std::vector<std::string> categories;
    int selectedCategory = -1;
    std::vector<Row> tables;
    std::vector<TableIcon> images;
    std::vector<std::string> calls; // "redraw categories off", "clear tables", ...

    void SetCategoryRedraw(bool on) override { calls.push_back(on ? "categories redraw on" : "categories redraw off"); }
    void ClearCategories() override
    {
        categories.clear();
        selectedCategory = -1;
        calls.push_back("categories clear");
    }
    void AddCategory(const std::string& text) override { categories.push_back(text); }
    void SelectCategory(int index) override
    {
        selectedCategory = index < static_cast<int>(categories.size()) ? index : -1;
    }
    std::string CategoryText(int index) const override
    {
        return index >= 0 && index < static_cast<int>(categories.size()) ? categories[index] : std::string();
    }

    void SetTableRedraw(bool on) override { calls.push_back(on ? "tables redraw on" : "tables redraw off"); }
    void ClearTables() override
    {
        tables.clear();
        calls.push_back("tables clear");
    }
    void ResetImages() override
    {
        images.clear();
        calls.push_back("images reset");
    }
    int AddImage(const TableIcon& icon) override
    {
        images.push_back(icon);
        return static_cast<int>(images.size()) - 1;
    }
    void InsertTable(int position, const std::string& text, int image, bool ticked) override
    {
        if (position < 0 || position > static_cast<int>(tables.size()))
            position = static_cast<int>(tables.size());
        tables.insert(tables.begin() + position, Row{text, image, ticked});
    }
    int TableCount() const override { return static_cast<int>(tables.size()); }
    std::string TableText(int index) const override
    {
        return index >= 0 && index < TableCount() ? tables[index].text : std::string();
    }
    bool TableTicked(int index) const override { return index >= 0 && index < TableCount() && tables[index].ticked; }
    void SetTableTicked(int index, bool ticked) override
    {
        if (index >= 0 && index < TableCount())
            tables[index].ticked = ticked;
    }
    void FitTableColumn() override { calls.push_back("tables fit"); }
};
