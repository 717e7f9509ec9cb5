var desc='<p>Œﬁπ»≈‰∑Ω œ »‚∫¨¡ø°›70%</p><p><img src="{{base}}/img/0115_desc1.jpg" align="absmiddle"></p><p><img src="{{base}}/img/0115_desc2.jpg" align="absmiddle"></p>';
